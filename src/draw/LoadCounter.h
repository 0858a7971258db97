#pragma once

#include "MapCounts.h"
#include "MapStore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Views {

/*
 * Counts a level's cells for the map while a load reads it, on a core of its own: a row of
 * segments, or of info cells, is counted as the load reads the next, from the cache, where a
 * pass after the load would read the whole level from memory again. Shown as the visitor of
 * a load whose rows stay where they are until it ends (a store's grids, not a buffer of one
 * row).
 * What was counted is only ever taken for the store the rows are in; a front end drops it
 * when the load fails, since a reload put back in place leaves the same rows.
 */
class TLoadCounter final : public TRowVisitor {
public:
    TLoadCounter() = default;
    ~TLoadCounter() { Drop(); }
    TLoadCounter(const TLoadCounter &) = delete;
    TLoadCounter &operator=(const TLoadCounter &) = delete;

    void Sized(std::uint32_t count) override;
    void Row(std::uint32_t y, const TSegmentBits *row) override;
    void Row(std::uint32_t, const TWaypointRecord *) override {}
    void Row(std::uint32_t y, const TInfoCells *row) override;
    /** Drops what was shown. */
    void Failed() override { Drop(); }

    /**
     * Into counts, the counts of the rows shown since the last Sized, where those were
     * every row of store's segments and info cells, in place; false, and counts left as they
     * were, else.
     * Ends the counting either way.
     */
    bool Take(const TMapStore &store, TMapCounts &counts);
    /** Forgets what was shown, as after a load that failed. */
    void Drop();

private:
    /* The rows of one kind shown so far, in order, bottom first. */
    template <class T>
    struct TShown {
        std::vector<const T *> Rows;
        std::uint32_t Count = 0;
    };

    template <class T>
    void Show(TShown<T> &shown, std::uint32_t y, const T *row);
    void Work();
    void CountRows();
    bool Whole(const TMapStore &store) const;

    std::mutex Lock;
    std::condition_variable Posted;
    TShown<TSegmentBits> Segments;
    TShown<TInfoCells> Info;
    bool OutOfOrder = false;
    // The rows shown are counted and, once the last is, finished: on the worker, set when it
    // is done; with none, from Sized on, each row counted as it is shown.
    bool Counted = false;
    std::atomic<bool> Abandon = false;
    std::uint32_t Count = 0;
    TMapCounts Pending;
    std::thread Worker; // none where threads cannot be had: the rows are counted as shown
};

} // namespace Views
