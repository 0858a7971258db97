/*
 * Answers what a path names, makes and removes folders, and reads regular files, all through POSIX
 * calls. Both inspections hand their stat result to one helper, which fills a TFileInfo or reports
 * Missing with the error number. A read handle owns its descriptor until the next Open or its
 * destruction, and Read needs an Open that succeeded.
 */
#include "Files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes errno from the caller's stat or lstat, so no other system call may come between the two.
TFileInfo InfoOf(int result, const struct stat &st)
{
    TFileInfo info;
    if (result != 0) {
        info.Error = errno;
        return info;
    }
    info.Kind = S_ISREG(st.st_mode)                   ? TFileInfo::File
        : S_ISDIR(st.st_mode)                         ? TFileInfo::Folder
        : S_ISLNK(st.st_mode)                         ? TFileInfo::Link
        : S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) ? TFileInfo::Stream
                                                      : TFileInfo::Other;
    info.Size = std::uint64_t(st.st_size);
    info.Device = std::uint64_t(st.st_dev);
    info.Inode = std::uint64_t(st.st_ino);
    // Widened before multiplying, so a 32-bit time_t cannot overflow: 5 s and 20 ns give
    // 5000000020.
    info.Modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.StatusChanged = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return info;
}

} // namespace

TFileInfo Inspect(const std::string &path)
{
    struct stat st {};
    const int result = ::stat(path.c_str(), &st);
    return InfoOf(result, st);
}

TFileInfo InspectLink(const std::string &path)
{
    struct stat st {};
    const int result = ::lstat(path.c_str(), &st);
    return InfoOf(result, st);
}

int MakeFolder(const std::string &path)
{
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

void RemoveEmptyFolder(const std::string &path) noexcept
{
    ::rmdir(path.c_str());
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

TReadHandle::~TReadHandle()
{
    if (Handle >= 0)
        ::close(Handle);
}

bool TReadHandle::Open(const std::string &path)
{
    if (Handle >= 0)
        ::close(Handle);
    // O_NONBLOCK keeps a FIFO from waiting for a writer; only regular files are accepted.
    Handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    // Checked on the descriptor rather than the path, so a rename in between cannot swap in
    // another file.
    if (Handle < 0 || ::fstat(Handle, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (Handle >= 0)
            ::close(Handle);
        Handle = -1;
        return false;
    }
    FileSize = std::uint64_t(st.st_size);
    ::posix_fadvise(Handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

std::ptrdiff_t TReadHandle::Read(void *dst, std::size_t n)
{
    for (;;) {
        const ssize_t got = ::read(Handle, dst, n);
        // Only an interrupted read is repeated; a short count goes back as it is.
        if (got >= 0 || errno != EINTR)
            return got;
    }
}
