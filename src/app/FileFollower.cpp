#include "FileFollower.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

TFileFollower::TFileFollower(QObject *parent) : QObject(parent)
{
    Quiet.setSingleShot(true);
    Quiet.setInterval(QuietMs);
    connect(&Quiet, &QTimer::timeout, this, &TFileFollower::Settled);
    Held.setSingleShot(true);
    Held.setInterval(HeldMs);
    connect(&Held, &QTimer::timeout, this, &TFileFollower::Deliver);
    connect(&Watcher, &QFileSystemWatcher::fileChanged, this, [this] { Seen(true); });
    connect(&Watcher, &QFileSystemWatcher::directoryChanged, this, [this] { Seen(false); });
}

void TFileFollower::Follow(const QStringList &files)
{
    Stop();
    Files = files;
    QStringList folders;
    for (const QString &file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    Watcher.addPaths(folders);
    WatchPresentFiles();
    Last = Stamps();
}

void TFileFollower::Stop()
{
    Quiet.stop();
    Held.stop();
    const QStringList watched = Watcher.files() + Watcher.directories();
    if (!watched.isEmpty())
        Watcher.removePaths(watched);
    Files.clear();
    Last.clear();
    FileTouched = false;
}

TFileFollower::TStamp TFileFollower::StampOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true, (long long)info.st_ino, (long long)info.st_size,
            (long long)info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
            (long long)info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

std::vector<TFileFollower::TStamp> TFileFollower::Stamps() const
{
    std::vector<TStamp> stamps;
    for (const QString &file : Files)
        stamps.push_back(StampOf(file));
    return stamps;
}

/* The watcher forgets a file that was replaced or removed; it is watched again as soon as
 * it is back, which the folder's own watch tells. */
void TFileFollower::WatchPresentFiles()
{
    const QStringList watched = Watcher.files();
    for (const QString &file : Files)
        if (!watched.contains(file) && QFileInfo::exists(file))
            Watcher.addPath(file);
}

void TFileFollower::Seen(bool fileItself)
{
    if (Files.isEmpty())
        return;
    FileTouched = FileTouched || fileItself;
    WatchPresentFiles();
    Quiet.start(); // every sign of activity starts the quiet time again
}

void TFileFollower::Settled()
{
    WatchPresentFiles();
    const std::vector<TStamp> now = Stamps();
    for (const TStamp &stamp : now)
        if (!stamp.Exists)
            return; // waited for: the folder's watch says when it is back
    // Other files come and go in a level's folder (an editor's backups); only a change to
    // one of the three is worth a reload.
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
