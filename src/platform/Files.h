#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/* Files as the system has them: what a path names, and a file opened for reading. Paths
 * are the system's bytes, whatever their encoding. */

/** What a path names. */
struct TFileInfo {
    enum TKind { Missing, File, Folder, Link, Stream, Other }; // Stream: a character device or FIFO
    TKind Kind = Missing;
    /** Why it is Missing: the system's error number (0 where it is not). */
    int Error = 0;
    std::uint64_t Size = 0;
    /** Which file it is, whatever the spelling of the path or the links on the way. */
    std::uint64_t Device = 0, Inode = 0;
    /** When its content, and when anything about it, last changed, in nanoseconds. */
    std::int64_t Modified = 0, StatusChanged = 0;

    bool Exists() const { return Kind != Missing; }
    bool SameFile(const TFileInfo &other) const
    {
        return Exists() && other.Exists() && Device == other.Device && Inode == other.Inode;
    }
};

/** What path names, links followed. */
TFileInfo Inspect(const std::string &path);
/** What path names, a last link not followed: Link for a symbolic link. */
TFileInfo InspectLink(const std::string &path);

/** Makes the folder path: 0 where made, else the error number (EEXIST where something of
 *  that name is there). */
int MakeFolder(const std::string &path);
/** Removes the folder path where it is empty; nothing otherwise. */
void RemoveEmptyFolder(const std::string &path) noexcept;

/** The system's words for an error number. */
std::string ErrorText(int error);

/** A regular file opened for reading, closed by the destructor on every path. */
class TReadHandle {
public:
    TReadHandle() = default;
    ~TReadHandle();
    TReadHandle(const TReadHandle &) = delete;
    TReadHandle &operator=(const TReadHandle &) = delete;

    /** Opens path where it names a regular file (never waiting on a FIFO); false otherwise.
     *  Reads are announced as sequential, from the start to the end. */
    bool Open(const std::string &path);
    /** Its size when it was opened. */
    std::uint64_t Size() const { return FileSize; }
    /** Up to n bytes into dst: how many were read, 0 at the end, or −1 where reading failed. */
    std::ptrdiff_t Read(void *dst, std::size_t n);

private:
    int Handle = -1;
    std::uint64_t FileSize = 0;
};
