/*
 * Runs WorkOutReach on a second thread and hands its outcome over on the thread this object lives
 * in. The worker fills Worked or WorkTrouble, then posts Collect, which joins it before moving
 * either into the members that callers read. Stop raises a flag, waits for the worker and clears
 * both outcomes.
 */
#include "ReachWork.h"

#include "ReachText.h"

#include <QTimer>

#include <exception>
#include <new>

TReachWork::TReachWork(QObject *parent) : QObject(parent), Ticker(new QTimer(this))
{
    Ticker->setInterval(100);
    connect(Ticker, &QTimer::timeout, this, [this] { emit Progressed(Done.load()); });
}

TReachWork::~TReachWork()
{
    Stop();
}

void TReachWork::Start(const TMapStore &store, TReachOptions options, bool cells)
{
    Stop();
    Done = 0;
    // Read after Stop has raised it: if that made it 5, a Collect(4) still queued returns without
    // touching the new work.
    const unsigned generation = Generation;
    Thread = std::thread([this, &store, options, cells, generation] {
        try {
            Worked = WorkOutReach(
                store, options,
                [this](double done) {
                    Done = done;
                    return !Stopping.load();
                },
                cells);
        } catch (const std::bad_alloc &) {
            WorkTrouble = QString::fromStdString(ReachShortOfMemoryText(store.SegmentCount));
        } catch (const std::exception &e) {
            WorkTrouble = QString::fromStdString(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, generation] { Collect(generation); }, Qt::QueuedConnection);
    });
    Ticker->start();
}

void TReachWork::Stop()
{
    if (Thread.joinable()) {
        Stopping = true;
        Thread.join();
        Stopping = false;
    }
    ++Generation; // a word the stopped work posted on its way out is not this work's
    Ticker->stop();
    Worked.reset();
    WorkTrouble.clear();
    Result.reset();
    Trouble.clear();
}

void TReachWork::Collect(unsigned generation)
{
    if (generation != Generation || !Thread.joinable())
        return;
    Thread.join();
    Ticker->stop();
    if (Worked)
        Result = std::make_shared<const TReach>(std::move(*Worked));
    // Moving from the optional's value leaves it engaged, so it is emptied here.
    Worked.reset();
    Trouble = std::move(WorkTrouble);
    WorkTrouble.clear();
    emit Finished();
}
