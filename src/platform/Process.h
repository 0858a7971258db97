#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/* Another program of ours run as a child, and where the running program lies. */

/** The folder the running program's file is in, as the system's bytes; none where the
 *  system cannot say. */
std::optional<std::string> ProgramFolder();

/** How much a child may write and how long it may take before it is ended. */
struct TRunLimits {
    std::size_t Output = 0; // bytes of standard output
    std::size_t Errors = 0; // bytes of standard error kept, from its start
    int Milliseconds = 0;
};

/** How a child ended, and what it wrote. */
struct TRunResult {
    enum TEnd { NotStarted, Exited, Signalled, TimedOut, TooMuchOutput };
    TEnd End = NotStarted;
    /** NotStarted: the system's error number; Exited: the status; Signalled: the signal. */
    int Code = 0;
    std::vector<std::uint8_t> Output;
    std::string Errors;
};

/**
 * Runs the program at path (no search, no shell: each argument reaches it as one word,
 * arguments[0] being its own name) with standard input empty, and collects its standard
 * output and error. Never waits beyond the limits: a child that takes longer or writes
 * more is killed.
 */
TRunResult RunProgram(const std::string &path, const std::vector<std::string> &arguments,
                      const TRunLimits &limits);

/** A signal's name as kill(1) spells it after "SIG" ("SIGBUS"), or its number. */
std::string SignalName(int signal);
