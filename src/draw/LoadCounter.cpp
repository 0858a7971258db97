#include "LoadCounter.h"

#include <system_error>
#include <utility>

namespace Views {

void TLoadCounter::Sized(std::uint32_t count)
{
    Drop();
    try {
        Segments.Rows.assign(count, nullptr);
        Info.Rows.assign(count, nullptr);
    } catch (const std::bad_alloc &) {
        Segments.Rows.clear();
        return; // nothing counted: the front end counts after the load
    }
    Count = count;
#ifndef CORVANE_ONE_THREAD
    try {
        Worker = std::thread(&TLoadCounter::Work, this);
        return;
    } catch (const std::system_error &) {
        // No thread to be had: counted as the rows are shown.
    }
#endif
    Counted = Pending.Start(count);
}

template <class T>
void TLoadCounter::Show(TShown<T> &shown, std::uint32_t y, const T *row)
{
    if (Segments.Rows.empty())
        return;
    {
        const std::lock_guard hold(Lock);
        if (y != shown.Count || y >= Count) {
            OutOfOrder = true;
            return;
        }
        shown.Rows[y] = row;
        shown.Count = y + 1;
    }
    if (Worker.joinable()) {
        Posted.notify_one();
    } else if (Counted) {
        Pending.CountRow(y, row);
        if (Segments.Count == Count && Info.Count == Count)
            Pending.Finish();
    }
}

void TLoadCounter::Row(std::uint32_t y, const TSegmentBits *row)
{
    Show(Segments, y, row);
}

void TLoadCounter::Row(std::uint32_t y, const TInfoCells *row)
{
    Show(Info, y, row);
}

void TLoadCounter::Work()
{
    try {
        CountRows();
    } catch (...) {
        // Counted stays false: Take says so, and the front end counts after the load.
    }
}

void TLoadCounter::CountRows()
{
    // Sized out of the load's way: fresh memory for the counts costs page faults.
    const bool started = Pending.Start(Count);
    std::uint32_t segments = 0, info = 0; // rows counted of each
    for (;;) {
        std::unique_lock hold(Lock);
        Posted.wait(hold,
                    [&] { return Abandon || Segments.Count > segments || Info.Count > info; });
        if (Abandon)
            return;
        const std::uint32_t shownSegments = Segments.Count, shownInfo = Info.Count;
        hold.unlock();
        for (; started && segments < shownSegments && !Abandon; ++segments)
            Pending.CountRow(segments, Segments.Rows[segments]);
        for (; started && info < shownInfo && !Abandon; ++info)
            Pending.CountRow(info, Info.Rows[info]);
        segments = shownSegments;
        info = shownInfo;
        if (segments == Count && info == Count) {
            if (started)
                Pending.Finish();
            hold.lock();
            Counted = started;
            return;
        }
    }
}

bool TLoadCounter::Whole(const TMapStore &store) const
{
    if (Segments.Count != Count || Info.Count != Count || OutOfOrder || store.SegmentCount != Count
        || store.Segments.Rows() != Count || store.InfoSegments.Rows() != Count)
        return false;
    for (std::uint32_t y = 0; y < Count; ++y)
        if (Segments.Rows[y] != store.Segments[y] || Info.Rows[y] != store.InfoSegments[y])
            return false;
    return true;
}

bool TLoadCounter::Take(const TMapStore &store, TMapCounts &counts)
{
    if (Segments.Rows.empty())
        return false;
    bool whole;
    {
        const std::lock_guard hold(Lock);
        whole = Whole(store);
        if (!whole)
            Abandon = true;
    }
    Posted.notify_one();
    if (Worker.joinable())
        Worker.join(); // what is left to count, where the rows are whole
    if (whole && Counted) {
        counts = std::move(Pending);
        counts.MarkWaypoints(store); // the records are read whole by now, from the store
    } else
        whole = false;
    Drop();
    return whole;
}

void TLoadCounter::Drop()
{
    {
        const std::lock_guard hold(Lock);
        Abandon = true;
    }
    Posted.notify_one();
    if (Worker.joinable())
        Worker.join();
    Segments = {};
    Info = {};
    Count = 0;
    OutOfOrder = Counted = false;
    Abandon = false;
    Pending.Clear();
}

} // namespace Views
