#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

/*
 * How every output of ours reaches the disk. A regular file (or a name that does not exist
 * yet) is written under a temporary name in the same folder, flushed, synced and renamed
 * into place, so that a failure at any point leaves the old file exactly as it was and no
 * temporary file behind. A character device or a FIFO is written directly, never renamed
 * over, so that /dev/stdout or a pipe can take the output. Anything else (a folder, a
 * socket, a block device, a symbolic link to nothing) and any file that is one of the
 * inputs is refused before a byte is written.
 *
 * Files that belong together are put in place by CommitTogether: each is swapped with the
 * file it replaces, which stays under the temporary name until all are in place, so that a
 * failure of any swap can swap the earlier ones back.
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
    friend void CommitTogether(std::initializer_list<TOutputFile *> files);

    /** How a file was put in place, which says how to take it back. */
    enum class TPlaced { Direct, Created, Swapped, Replaced };

    [[noreturn]] void Fail(const std::string &reason);
    void Discard() noexcept;
    /** Puts the finished file in place; false with errno set where the system refused. */
    bool Place(TPlaced &how);
    /** Takes back a Place; false where that failed too. */
    bool Unplace(TPlaced how) noexcept;
    /** After every file of a group is in place: drops what was replaced. */
    void Settle(TPlaced how) noexcept;

    std::string Target; // the file that is replaced: the path, or where its link points
    std::string Shown; // the path as given, for messages
    std::string Temporary;
    int Slot = -1; // where the temporary name is noted for the signal handler
    int Fd = -1;
    bool IsDirect = false;
    bool Finished = false;
    bool Committed = false;
};

/**
 * Puts finished files in place, all of them or none: where one cannot be, those already
 * in place are put back, and the message says nothing was changed (or, should putting back
 * fail too, which files are new and which are as they were). The signals that would end the
 * program are held meanwhile. Raises EOutputError.
 */
void CommitTogether(std::initializer_list<TOutputFile *> files);

/** Writes bytes to path as a TOutputFile does, in one step. */
void WriteOutputFile(const std::string &path, const void *data, std::size_t n,
                     const std::vector<std::string> &inputs = {});

/**
 * From now on every signal whose default is to end the program (SIGINT, SIGTERM, SIGHUP,
 * SIGQUIT, SIGPIPE, SIGUSR1 and the rest; SIGKILL cannot be caught) removes every temporary
 * file of ours, and every folder made by a TMadeFolders that is empty then, before the
 * program ends as the signal ends it; one the program ignores stays ignored. SIGXFSZ that
 * the system sends for a write past the file size limit does not end it: the write fails
 * with EFBIG instead, as a write to a full disk fails.
 */
void RemoveTemporariesOnSignals();

/**
 * Makes a folder and the folders above it where they are missing, as mkdir -p, and takes
 * back the ones it made unless Keep is called, on a failure and on a signal alike: a write
 * that does not finish leaves no empty folders. Only a folder that is empty goes.
 */
class TMadeFolders {
public:
    /** Raises EOutputError where a folder cannot be made or the path is not a folder. */
    explicit TMadeFolders(const std::string &folder);
    ~TMadeFolders();
    TMadeFolders(const TMadeFolders &) = delete;
    TMadeFolders &operator=(const TMadeFolders &) = delete;
    /** The output is in place: the folders stay. */
    void Keep() noexcept;

private:
    void TakeBack() noexcept;

    std::vector<std::pair<std::string, int>> Made; // each folder made, and its signal slot
};

/**
 * An exclusive lock on a folder, held by whoever writes a level there, from the check of
 * what exists to the last rename: a second writer waits for the first. Only writers of ours
 * take it; it keeps nobody from reading.
 */
class TFolderLock {
public:
    /** Waits for the lock. Raises EOutputError where the folder cannot be opened or locked. */
    explicit TFolderLock(const std::string &folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;

private:
    int Fd = -1;
};
