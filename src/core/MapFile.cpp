#include "MapFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t MaxBufferSize = std::size_t(1) << 20;
constexpr std::size_t MinBufferSize = 4096;

std::size_t ReadSome(int fd, std::uint8_t *dst, std::size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd, dst, n);
        if (got >= 0)
            return std::size_t(got);
        if (errno != EINTR)
            return 0;
    }
}
} // namespace

TMapFile::TMapFile(const std::string &path)
{
    /* O_NONBLOCK keeps a FIFO from waiting for a writer; only regular files are accepted. */
    Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (Fd < 0 || ::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
        throw EMapError("Error opening file: " + path);
    }
    FileSize = std::uint64_t(st.st_size);
    const std::size_t bufferSize =
        std::size_t(std::clamp<std::uint64_t>(FileSize, MinBufferSize, MaxBufferSize));
    Buffer.reset(new (std::nothrow) std::uint8_t[bufferSize]);
    if (!Buffer) {
        ::close(Fd);
        Fd = -1;
        throw std::bad_alloc();
    }
    BufferCapacity = bufferSize;
    ::posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TMapFile::~TMapFile()
{
    if (Fd >= 0)
        ::close(Fd);
}

bool TMapFile::Fill()
{
    if (Failed)
        return false;
    BufferBegin = 0;
    BufferEnd = ReadSome(Fd, Buffer.get(), BufferCapacity);
    if (BufferEnd == 0)
        Failed = true; // end of file or a read error: either way nothing more comes
    return BufferEnd != 0;
}

bool TMapFile::Read(void *dst, std::size_t n)
{
    auto *out = static_cast<std::uint8_t *>(dst);
    while (n > 0) {
        if (BufferBegin == BufferEnd) {
            /* A large request skips the buffer: one copy fewer for big blocks. */
            if (n >= BufferCapacity && !Failed) {
                const std::size_t got = ReadSome(Fd, out, n);
                if (got == 0) {
                    Failed = true;
                    return false;
                }
                out += got;
                n -= got;
                Consumed += got;
                continue;
            }
            if (!Fill())
                return false;
        }
        const std::size_t take = std::min(n, BufferEnd - BufferBegin);
        std::memcpy(out, Buffer.get() + BufferBegin, take);
        BufferBegin += take;
        Consumed += take;
        out += take;
        n -= take;
    }
    return true;
}
