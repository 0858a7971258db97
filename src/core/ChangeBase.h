#pragma once

#include "Compare.h"
#include "MapStore.h"

#include <cstdint>
#include <map>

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
