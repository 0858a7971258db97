/*
 * Reads a file from front to back through one heap buffer. Read drains the buffer and refills it
 * with Fill, or sends a large request straight to its destination. BufferBegin and BufferEnd bound
 * the unread bytes, Consumed counts those handed out, and Failed, once set, stops further reads of
 * the file.
 */
#include "MapFile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t MaxBufferSize = std::size_t(1) << 20;
constexpr std::size_t MinBufferSize = 4096;

} // namespace

TMapFile::TMapFile(const std::string &path)
{
    if (!File.Open(path))
        throw EMapError("Error opening file: " + path);
    FileSize = File.Size();
    // A 100-byte or empty file gets 4096 bytes, and a 10 MiB file gets 1 MiB.
    const std::size_t bufferSize =
        std::size_t(std::clamp<std::uint64_t>(FileSize, MinBufferSize, MaxBufferSize));
    Buffer.reset(new (std::nothrow) std::uint8_t[bufferSize]);
    if (!Buffer)
        throw std::bad_alloc();
    BufferCapacity = bufferSize;
}

std::size_t TMapFile::ReadSome(std::uint8_t *dst, std::size_t n)
{
    const std::ptrdiff_t got = File.Read(dst, n);
    return got > 0 ? std::size_t(got) : 0;
}

bool TMapFile::Fill()
{
    if (Failed)
        return false;
    BufferBegin = 0;
    BufferEnd = ReadSome(Buffer.get(), BufferCapacity);
    if (BufferEnd == 0)
        Failed = true; // end of file or a read error: either way nothing more comes
    return BufferEnd != 0;
}

bool TMapFile::Read(void *dst, std::size_t n)
{
    auto *out = static_cast<std::uint8_t *>(dst);
    while (n > 0) {
        // Bytes still buffered come earlier in the file, so they must be used up before a refill
        // or a direct read.
        if (BufferBegin == BufferEnd) {
            /* A large request skips the buffer: one copy fewer for big blocks. */
            if (n >= BufferCapacity && !Failed) {
                const std::size_t got = ReadSome(out, n);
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
        // A request may straddle refills: with 10 bytes left and 32 wanted, 10 are copied now and
        // 22 on later passes.
        const std::size_t take = std::min(n, BufferEnd - BufferBegin);
        std::memcpy(out, Buffer.get() + BufferBegin, take);
        BufferBegin += take;
        Consumed += take;
        out += take;
        n -= take;
    }
    return true;
}
