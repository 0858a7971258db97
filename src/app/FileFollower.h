#pragma once

#include "FileWatch.h"

#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

class QSocketNotifier;

/**
 * Watches a level's files and says when they have changed and settled. A file written in
 * place, replaced by a rename, or deleted and written again is followed every time, and so
 * is a folder that is deleted and made again, moved into place, or reached through a link
 * that is pointed elsewhere: each file's folder and the folders above it are watched as far
 * as needed, and every watch follows the path anew whenever what it names is replaced.
 * Changed is emitted once every file exists and none has changed for QuietMs, so a file
 * still being written is not read half-way; a missing file is waited for. While a modal
 * window is open (a prompt, a dialog, an error box) Changed is held back, and emitted once
 * it has closed and the files are quiet. Paths are the system's bytes, whatever their
 * encoding.
 */
class TFileFollower : public QObject {
    Q_OBJECT

public:
    static constexpr int QuietMs = 500;
    /** How often a change held back by a modal window looks whether it has closed. */
    static constexpr int HeldMs = 100;

    explicit TFileFollower(QObject *parent = nullptr);
    ~TFileFollower() override;

    /** Follows these files from now on, in place of any followed before. The files already
     *  followed are followed on: a change made while they were read (a reload) still counts. */
    void Follow(const std::vector<std::string> &files);
    void Stop();
    bool Following() const { return !Files.empty(); }

signals:
    void Changed();

private:
    struct TStamp {
        bool Exists = false;
        long long Device = 0, Inode = 0, Size = 0, Modified = 0, StatusChanged = 0;
        bool operator==(const TStamp &) const = default;
    };
    static TStamp StampOf(const std::string &path);
    std::vector<TStamp> Stamps() const;

    /* One watched path: what it named when the watch was made, and which of the names in
     * it matter (any, for one of the files itself). */
    struct TWatch {
        std::string Path;
        int Descriptor = -1;
        TStamp Identity;
        std::vector<std::string> Names;
        bool File = false;
    };
    /** The watches the files need now, made afresh where a path names something new. */
    void Rewatch();
    void Read();
    void Settled();
    void Deliver();

    TFileWatch Watch;
    QSocketNotifier *Notifier = nullptr;
    std::vector<TWatch> Watches;
    QTimer Quiet;
    QTimer Held;
    std::vector<std::string> Files;
    std::vector<TStamp> Last;
    bool FileTouched = false;
    /* A change was held back by a modal window and is still to be delivered. */
    bool HeldBack = false;
};
