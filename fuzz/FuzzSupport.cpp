/*
 * Turns one fuzz input into up to three byte ranges and hands ranges to path-based loaders as
 * files. Any failure of the file calls aborts.
 */
#include "FuzzSupport.h"

#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

std::string InputAsFile(const std::uint8_t *data, std::size_t size, int slot)
{
    // Created once and reused, so a returned path shows new contents after the next call with the
    // same slot. The slot must be 0 to 2.
    static const int fds[3] = {::memfd_create("corvane-fuzz-input", MFD_CLOEXEC),
                               ::memfd_create("corvane-fuzz-input-2", MFD_CLOEXEC),
                               ::memfd_create("corvane-fuzz-input-3", MFD_CLOEXEC)};
    const int fd = fds[slot];
    if (fd < 0 || ::ftruncate(fd, 0) != 0)
        std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::pwrite(fd, data + done, size - done, off_t(done));
        if (wrote <= 0)
            std::abort();
        done += std::size_t(wrote);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

TInputParts SplitInput(const std::uint8_t *data, std::size_t size)
{
    TInputParts parts{};
    for (int i = 0; i < 3; ++i) {
        std::size_t take = size;
        if (i < 2) {
            // Too short for a length: the part is empty and its bytes stay for the last one, so 3
            // bytes give sizes 0, 0, 3.
            if (size < 4) {
                take = 0;
            } else {
                const std::size_t length = std::size_t(data[0]) | std::size_t(data[1]) << 8
                    | std::size_t(data[2]) << 16 | std::size_t(data[3]) << 24;
                data += 4;
                size -= 4;
                take = length < size ? length : size;
            }
        }
        parts.Data[i] = data;
        parts.Size[i] = take;
        data += take;
        size -= take;
    }
    return parts;
}
