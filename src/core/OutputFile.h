#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

/*
 * How every output of ours reaches the disk. A regular file (or a name that does not exist
 * yet) is written under a temporary name in the same folder, flushed, synced and renamed
 * into place, so that a failure at any point leaves the old file exactly as it was and no
 * temporary file behind. A character device or a FIFO is written directly, never renamed
 * over, so that /dev/stdout or a pipe can take the output. Anything else (a folder, a
 * socket, a block device) and any file that is one of the inputs is refused before a byte
 * is written.
 */

/** Why an output was refused or could not be written; the message names the path. */
class EOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** One output file being written; what has not been committed is taken back on destruction. */
class TOutputFile {
public:
    /**
     * Checks path against the rules above and the inputs (by device and inode, whatever
     * their spelling or links), then opens what is to be written. Raises EOutputError.
     */
    TOutputFile(const std::string &path, const std::vector<std::string> &inputs);
    ~TOutputFile();
    TOutputFile(const TOutputFile &) = delete;
    TOutputFile &operator=(const TOutputFile &) = delete;

    /** Writes all n bytes, or raises EOutputError with the system's reason. */
    void Write(const void *data, std::size_t n);

    /**
     * Syncs and closes what was written, without putting it in place yet, so that a group
     * of files can all be whole before the first of them replaces anything.
     */
    void Finish();

    /** Finishes if need be and puts the file in place. */
    void Commit();

    /** Whether the output is a device or FIFO written directly. */
    bool Direct() const { return IsDirect; }

private:
    [[noreturn]] void Fail(const std::string &reason);
    void Discard() noexcept;

    std::string Target; // the file that is replaced: the path, or where its link points
    std::string Shown; // the path as given, for messages
    std::string Temporary;
    int Fd = -1;
    bool IsDirect = false;
    bool Finished = false;
    bool Committed = false;
};

/** Writes bytes to path as a TOutputFile does, in one step. */
void WriteOutputFile(const std::string &path, const void *data, std::size_t n,
                     const std::vector<std::string> &inputs = {});
