#include "LoadCounter.h"

#include <system_error>
#include <utility>

namespace Views {

void TLoadCounter::Sized(std::uint32_t count)
{
    Drop();
    try {
        Rows.assign(count, nullptr);
    } catch (const std::bad_alloc &) {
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

void TLoadCounter::Row(std::uint32_t y, const TSegmentBits *row)
{
    if (Rows.empty())
        return;
    {
        const std::lock_guard hold(Lock);
        if (y != Shown || y >= Count) {
            OutOfOrder = true;
            return;
        }
        Rows[y] = row;
        Shown = y + 1;
    }
    if (Worker.joinable()) {
        Posted.notify_one();
    } else if (Counted) {
        Pending.CountRow(y, row);
        if (y + 1 == Count)
            Pending.Finish();
    }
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
    std::uint32_t next = 0;
    for (;;) {
        std::unique_lock hold(Lock);
        Posted.wait(hold, [&] { return Abandon || Shown > next; });
        if (Abandon)
            return;
        const std::uint32_t shown = Shown;
        hold.unlock();
        for (; started && next < shown && !Abandon; ++next)
            Pending.CountRow(next, Rows[next]);
        next = shown;
        if (next == Count) {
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
    if (Shown != Count || OutOfOrder || store.SegmentCount != Count
        || store.Segments.Rows() != Count)
        return false;
    for (std::uint32_t y = 0; y < Count; ++y)
        if (Rows[y] != store.Segments[y])
            return false;
    return true;
}

bool TLoadCounter::Take(const TMapStore &store, TMapCounts &counts)
{
    if (Rows.empty())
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
    if (whole && Counted)
        counts = std::move(Pending);
    else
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
    Rows.clear();
    Rows.shrink_to_fit();
    Shown = Count = 0;
    OutOfOrder = Counted = false;
    Abandon = false;
    Pending.Clear();
}

} // namespace Views
