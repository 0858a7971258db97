#include "FuzzSupport.h"

#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

std::string InputAsFile(const std::uint8_t *data, std::size_t size)
{
    static const int fd = ::memfd_create("corvane-fuzz-input", MFD_CLOEXEC);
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
