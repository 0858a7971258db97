#pragma once

#include "MapStore.h"
#include "Reach.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class QTimer;

/**
 * The reach of the level on view, worked out on a thread of its own so that the windows
 * stay responsive while a large level takes seconds. The store is read meanwhile, never
 * written: whoever is about to write it or let it go calls Stop first.
 */
class TReachWork : public QObject {
    Q_OBJECT

public:
    explicit TReachWork(QObject *parent = nullptr);
    ~TReachWork() override;

    /** Stops any work, then works out the reach of store with options; with cells, the
     *  classes of its cells too, for the map. */
    void Start(const TMapStore &store, TReachOptions options, bool cells = false);
    /** Stops the work, if any, and lets its outcome go: returns once the store is no longer
     *  read. */
    void Stop();

    bool Working() const { return Thread.joinable(); }
    /** How far the work is, 0 to 1. */
    double Progress() const { return Done.load(); }
    /** The reach the last work found; none while working, after Stop, or where it failed. */
    const TReach *Reach() const { return Result.get(); }
    /** The same, held for as long as a view needs it, past the next Start or Stop. */
    std::shared_ptr<const TReach> Shared() const { return Result; }
    /** What stopped the last work short, such as memory; empty where nothing did. */
    const QString &Problem() const { return Trouble; }

signals:
    /** A few times a second while working. */
    void Progressed(double done);
    /** The work ended: Reach() or Problem() says how. */
    void Finished();

private:
    /* On the window's thread, once the work's thread has said it ended. */
    void Collect(unsigned generation);

    std::thread Thread;
    std::atomic<bool> Stopping{false};
    std::atomic<double> Done{0};
    unsigned Generation = 0;
    // Written by the work's thread, read only after it has been joined.
    std::optional<TReach> Worked;
    QString WorkTrouble;
    std::shared_ptr<const TReach> Result;
    QString Trouble;
    QTimer *Ticker;
};
