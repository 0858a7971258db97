#pragma once

#include "Compare.h"
#include "MapStore.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <thread>

/*
 * The base a level on view is compared against while it is reloaded again and again: the
 * level as it was opened. Only what is needed is held: for each segment that has changed
 * since, its records as they were, taken from the store a reload replaces. Memory grows
 * with what changed, not by a second store.
 */
class TChangeBase {
public:
    /** The records of one segment as the base has them. */
    struct TRecords {
        TSegmentBits Bits;
        TWaypointRecord Record;
        TInfoCells Info;
    };

    /** The level on view, of count × count segments, is its own base from now on. */
    void Reset(std::uint32_t count);

    /**
     * A reload replaces onView by fresh: every segment that differs and has no base records
     * yet keeps those of onView, which are still the base's. A level of another size starts
     * afresh as its own base.
     */
    void Absorb(const TMapStore &onView, const TMapStore &fresh);

    /**
     * Absorb in the reload's own time: shown the rows of fresh as they are read, it compares
     * each with onView's on a thread of its own, beside the reading; Finish, once fresh is
     * whole, waits for it and starts afresh where the sizes differ. Records kept for a reload
     * that then fails are onView's, which the base already had: nothing is lost or made up.
     * The base is not to be touched until Finish or the end of the absorber.
     */
    class TAbsorber final : public TRowVisitor {
    public:
        TAbsorber(TChangeBase &base, const TMapStore &onView, const TMapStore &fresh)
            : Base(base), OnView(onView), Fresh(fresh)
        {
        }
        ~TAbsorber();
        TAbsorber(const TAbsorber &) = delete;
        TAbsorber &operator=(const TAbsorber &) = delete;

        void Row(std::uint32_t y, const TSegmentBits *row) override;
        void Row(std::uint32_t y, const TWaypointRecord *row) override;
        void Row(std::uint32_t y, const TInfoCells *row) override;
        void Finish();

    private:
        bool SameSize() const;
        void Publish(std::uint32_t file, std::uint32_t y);
        void Work(std::uint32_t n);
        /* Row number row of the three files' rows, one after the other. */
        void AbsorbPublished(std::uint32_t n, std::uint64_t row);
        void Stop();
        template <class T>
        void AbsorbRow(std::uint32_t y, const TGrid<T> &fresh, const TGrid<T> &onView);

        TChangeBase &Base;
        const TMapStore &OnView;
        const TMapStore &Fresh;
        /* Rows read so far, the three files' one after the other; all ones to stop. */
        std::atomic<std::uint64_t> Published{0};
        std::thread Worker;
    };

    /** What changed from the base to level, a store of the base's size. */
    TComparison Compare(const TMapStore &level) const;

    /** The base's records of segment (x, y) where they are held, the segment having changed
     *  since (perhaps back again); none where the level's own records are the base's. */
    const TRecords *Held(std::uint32_t x, std::uint32_t y) const;

    /** Segments whose base records are held. */
    std::size_t HeldSegments() const { return Records.size(); }

private:
    std::uint32_t Count = 0;
    /* By reading order, so that Compare lists the changes in it as it goes. */
    struct TReadingOrder {
        bool operator()(TSegmentPos a, TSegmentPos b) const { return ReadingOrder(a, b); }
    };
    std::map<TSegmentPos, TRecords, TReadingOrder> Records;
};
