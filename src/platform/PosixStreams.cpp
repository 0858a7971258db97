/*
 * Fills closed standard descriptors from /dev/null, and reads the working folder into a buffer
 * doubled until the path fits. GuardStandardStreams must run before the program opens files of its
 * own.
 */
#include "Streams.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

void GuardStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Read-only: writes to it fail with EBADF, as they would on the closed stream.
        const int held = ::open("/dev/null", O_RDONLY);
        // open gives the lowest free number, normally fd itself, which must then stay open.
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

std::optional<std::string> WorkingFolder()
{
    std::string here(256, '\0');
    while (!::getcwd(here.data(), here.size())) {
        if (errno != ERANGE)
            return std::nullopt;
        here.resize(here.size() * 2);
    }
    here.resize(std::strlen(here.c_str()));
    return here;
}
