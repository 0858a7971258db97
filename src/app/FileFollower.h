#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <vector>

/**
 * Watches a level's files and says when they have changed and settled. A file written in
 * place, replaced by a rename, or deleted and written again is followed every time: the
 * folders are watched too, and a file's path is watched anew whenever it reappears.
 * Changed is emitted once every file exists and none has changed for QuietMs, so a file
 * still being written is not read half-way; a missing file is waited for. While a modal
 * window is open (a prompt, a dialog, an error box) Changed is held back, and emitted once
 * it has closed.
 */
class TFileFollower : public QObject {
    Q_OBJECT

public:
    static constexpr int QuietMs = 500;
    /** How often a change held back by a modal window looks whether it has closed. */
    static constexpr int HeldMs = 100;

    explicit TFileFollower(QObject *parent = nullptr);

    /** Follows these files from now on, in place of any followed before. */
    void Follow(const QStringList &files);
    void Stop();
    bool Following() const { return !Files.isEmpty(); }

signals:
    void Changed();

private:
    struct TStamp {
        bool Exists = false;
        long long Inode = 0, Size = 0, Modified = 0, StatusChanged = 0;
        bool operator==(const TStamp &) const = default;
    };
    static TStamp StampOf(const QString &path);
    std::vector<TStamp> Stamps() const;

    void Seen(bool fileItself);
    void Settled();
    void Deliver();
    void WatchPresentFiles();

    QFileSystemWatcher Watcher;
    QTimer Quiet;
    QTimer Held;
    QStringList Files;
    std::vector<TStamp> Last;
    bool FileTouched = false;
};
