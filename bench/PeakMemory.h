#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

/** A figure of this process's status in /proc, in KiB: field is "VmHWM:", "VmRSS:"… */
inline long StatusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
    return -1;
}

/** The most resident memory this process has held so far, in KiB (VmHWM). */
inline long PeakKiB()
{
    return StatusKiB("VmHWM:");
}

/** The resident memory of this process now, in KiB (VmRSS). */
inline long ResidentKiB()
{
    return StatusKiB("VmRSS:");
}

/** Runs this program again as a process of its own with mode and argument; whether it
 *  exited with 0. Peaks are measured there, in a process that holds nothing else. */
inline bool SpawnSelf(const char *mode, std::string argument)
{
    pid_t child;
    char *argv[] = {const_cast<char *>("/proc/self/exe"), const_cast<char *>(mode), argument.data(),
                    nullptr};
    int status = 1;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ) == 0)
        ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
