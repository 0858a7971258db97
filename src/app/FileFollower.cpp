#include "FileFollower.h"

#include "PathParts.h"

#include <QApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* One mask for every watch: a second path to the same file or folder shares its watch, and
 * inotify would otherwise let the later mask replace the earlier. */
constexpr std::uint32_t WatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

TFileFollower::TFileFollower(QObject *parent) : QObject(parent)
{
    Quiet.setSingleShot(true);
    Quiet.setInterval(QuietMs);
    connect(&Quiet, &QTimer::timeout, this, &TFileFollower::Settled);
    Held.setSingleShot(true);
    Held.setInterval(HeldMs);
    connect(&Held, &QTimer::timeout, this, &TFileFollower::Deliver);
}

TFileFollower::~TFileFollower()
{
    Stop();
}

void TFileFollower::Follow(const std::vector<std::string> &files)
{
    Stop();
    // A fresh instance per level: nothing queued for the level before can arrive after.
    Inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Inotify < 0)
        return; // out of instances: the level is shown, only not followed
    Files = files;
    Notifier = new QSocketNotifier(Inotify, QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &TFileFollower::Read);
    Rewatch();
    Last = Stamps();
}

void TFileFollower::Stop()
{
    Quiet.stop();
    Held.stop();
    delete Notifier;
    Notifier = nullptr;
    if (Inotify >= 0)
        ::close(Inotify); // takes every watch with it
    Inotify = -1;
    Watches.clear();
    Files.clear();
    Last.clear();
    FileTouched = false;
}

TFileFollower::TStamp TFileFollower::StampOf(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {true,
            (long long)info.st_dev,
            (long long)info.st_ino,
            (long long)info.st_size,
            (long long)info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
            (long long)info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

std::vector<TFileFollower::TStamp> TFileFollower::Stamps() const
{
    std::vector<TStamp> stamps;
    for (const std::string &file : Files)
        stamps.push_back(StampOf(file));
    return stamps;
}

/*
 * Each file is watched itself, and so is its folder, for the file's name. Above that the
 * path is watched for the name of the folder below, up to the second folder that exists:
 * the parent of an existing folder tells when the folder is replaced or a link to it is
 * pointed elsewhere; a missing folder's nearest ancestor tells when it is made again.
 */
void TFileFollower::Rewatch()
{
    std::vector<TWatch> wanted;
    auto want = [&wanted](const std::string &path, const std::string &name, bool file) {
        auto at = std::find_if(wanted.begin(), wanted.end(),
                               [&](const TWatch &w) { return w.Path == path; });
        if (at == wanted.end()) {
            wanted.push_back({path, -1, {}, {}, file});
            at = wanted.end() - 1;
        }
        if (!name.empty() && std::find(at->Names.begin(), at->Names.end(), name) == at->Names.end())
            at->Names.push_back(name);
    };
    for (const std::string &file : Files) {
        want(file, {}, true);
        std::string name = NameOf(file), folder = FolderOf(file);
        for (int existing = 0;;) {
            want(folder, name, false);
            if (StampOf(folder).Exists)
                ++existing;
            if (existing == 2 || folder == "/" || folder == ".")
                break;
            name = NameOf(folder);
            folder = FolderOf(folder);
        }
    }

    std::vector<TWatch> kept;
    for (TWatch &watch : wanted) {
        watch.Identity = StampOf(watch.Path);
        if (!watch.Identity.Exists)
            continue;
        const auto same = std::find_if(Watches.begin(), Watches.end(), [&](const TWatch &w) {
            return w.Path == watch.Path && w.Identity.Device == watch.Identity.Device
                && w.Identity.Inode == watch.Identity.Inode;
        });
        watch.Descriptor = same != Watches.end()
            ? same->Descriptor
            : ::inotify_add_watch(Inotify, watch.Path.c_str(), WatchMask);
        if (watch.Descriptor >= 0)
            kept.push_back(std::move(watch));
    }
    for (const TWatch &old : Watches) {
        const bool stillUsed = std::any_of(kept.begin(), kept.end(), [&](const TWatch &w) {
            return w.Descriptor == old.Descriptor;
        });
        if (!stillUsed)
            ::inotify_rm_watch(Inotify, old.Descriptor);
    }
    Watches = std::move(kept);
}

void TFileFollower::Read()
{
    alignas(inotify_event) char buffer[16384];
    bool relevant = false;
    for (;;) {
        const ssize_t got = ::read(Inotify, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                relevant = FileTouched = true; // events were lost: look at everything
                continue;
            }
            const std::string name = event->len ? std::string(event->name) : std::string();
            for (const TWatch &watch : Watches) {
                if (watch.Descriptor != event->wd)
                    continue;
                if (watch.File) {
                    relevant = FileTouched = true;
                } else if (name.empty()) {
                    relevant = true; // the folder itself was removed, moved or changed
                } else if (std::find(watch.Names.begin(), watch.Names.end(), name)
                           != watch.Names.end()) {
                    relevant = true;
                    const std::string path = (watch.Path == "/" ? "" : watch.Path) + '/' + name;
                    if (std::find(Files.begin(), Files.end(), path) != Files.end())
                        FileTouched = true;
                }
            }
        }
    }
    // Other files come and go beside the level's (an editor's backups); they are no news.
    if (!relevant)
        return;
    Rewatch();
    Quiet.start(); // every sign of activity starts the quiet time again
}

void TFileFollower::Settled()
{
    Rewatch();
    const std::vector<TStamp> now = Stamps();
    for (const TStamp &stamp : now)
        if (!stamp.Exists)
            return; // waited for: the folders' watches say when it is back
    // Only a change to one of the three is worth a reload.
    if (!FileTouched && now == Last)
        return;
    FileTouched = false;
    Last = now;
    Deliver();
}

void TFileFollower::Deliver()
{
    // No reload under a modal window: its owner is waiting on it, and a box would stack.
    if (QApplication::activeModalWidget()) {
        Held.start();
        return;
    }
    Held.stop();
    emit Changed();
}
