#include "FileWatch.h"

#include <cerrno>
#include <cstdint>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

/* One mask for every watch: a second path to the same file or folder shares its watch, and
 * inotify would otherwise let the later mask replace the earlier. */
constexpr std::uint32_t WatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

TFileWatch::~TFileWatch()
{
    Close();
}

bool TFileWatch::Open()
{
    Close();
    Descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return Descriptor >= 0;
}

void TFileWatch::Close() noexcept
{
    if (Descriptor >= 0)
        ::close(Descriptor); // takes every watch with it
    Descriptor = -1;
}

int TFileWatch::Add(const std::string &path)
{
    return Descriptor < 0 ? -1 : ::inotify_add_watch(Descriptor, path.c_str(), WatchMask);
}

void TFileWatch::Remove(int watch) noexcept
{
    if (Descriptor >= 0)
        ::inotify_rm_watch(Descriptor, watch);
}

std::vector<TFileWatch::TEvent> TFileWatch::Take()
{
    std::vector<TEvent> events;
    alignas(inotify_event) char buffer[16384];
    while (Descriptor >= 0) {
        const ssize_t got = ::read(Descriptor, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            TEvent taken;
            taken.Watch = event->wd;
            taken.Overflow = (event->mask & IN_Q_OVERFLOW) != 0;
            if (event->len)
                taken.Name = event->name;
            events.push_back(std::move(taken));
        }
    }
    return events;
}
