#include "FileFollower.h"

#include "Files.h"
#include "PathParts.h"

#include <QApplication>
#include <QSocketNotifier>

#include <algorithm>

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
    // The same files again, after a reload of them: what happened while they were being
    // read is still to come, as news of the watch and against the stamps taken before.
    if (Following() && files == Files) {
        Rewatch();
        return;
    }
    Stop();
    // A fresh instance per level: nothing queued for the level before can arrive after.
    if (!Watch.Open())
        return; // out of instances: the level is shown, only not followed
    Files = files;
    Notifier = new QSocketNotifier(Watch.Handle(), QSocketNotifier::Read, this);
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
    Watch.Close(); // takes every watch with it
    Watches.clear();
    Files.clear();
    Last.clear();
    FileTouched = false;
    HeldBack = false;
}

TFileFollower::TStamp TFileFollower::StampOf(const std::string &path)
{
    const TFileInfo info = Inspect(path);
    if (!info.Exists())
        return {};
    return {true,
            (long long)info.Device,
            (long long)info.Inode,
            (long long)info.Size,
            (long long)info.Modified,
            (long long)info.StatusChanged};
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
        watch.Descriptor = same != Watches.end() ? same->Descriptor : Watch.Add(watch.Path);
        if (watch.Descriptor >= 0)
            kept.push_back(std::move(watch));
    }
    for (const TWatch &old : Watches) {
        const bool stillUsed = std::any_of(kept.begin(), kept.end(), [&](const TWatch &w) {
            return w.Descriptor == old.Descriptor;
        });
        if (!stillUsed)
            Watch.Remove(old.Descriptor);
    }
    Watches = std::move(kept);
}

void TFileFollower::Read()
{
    bool relevant = false;
    for (const TFileWatch::TEvent &event : Watch.Take()) {
        if (event.Overflow) {
            relevant = FileTouched = true; // events were lost: look at everything
            continue;
        }
        for (const TWatch &watch : Watches) {
            if (watch.Descriptor != event.Watch)
                continue;
            if (watch.File) {
                relevant = FileTouched = true;
            } else if (event.Name.empty()) {
                relevant = true; // the folder itself was removed, moved or changed
            } else if (std::find(watch.Names.begin(), watch.Names.end(), event.Name)
                       != watch.Names.end()) {
                relevant = true;
                const std::string path = (watch.Path == "/" ? "" : watch.Path) + '/' + event.Name;
                if (std::find(Files.begin(), Files.end(), path) != Files.end())
                    FileTouched = true;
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
    // Only a change to one of the three is worth a reload; one held back is still owed.
    if (!FileTouched && !HeldBack && now == Last)
        return;
    FileTouched = false;
    Last = now;
    Deliver();
}

void TFileFollower::Deliver()
{
    // No reload under a modal window: its owner is waiting on it, and a box would stack.
    if (QApplication::activeModalWidget()) {
        HeldBack = true;
        Held.start();
        return;
    }
    // The files are being written again: the change held back waits for them to settle
    // like any other, and Settled delivers it.
    if (Quiet.isActive())
        return;
    HeldBack = false;
    emit Changed();
}
