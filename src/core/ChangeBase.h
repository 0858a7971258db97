#pragma once

#include "Compare.h"
#include "MapStore.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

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

    /** Segment at's base records are records, unless the base holds some already; whether
     *  they are. */
    bool Keep(TSegmentPos at, const TRecords &records);
    /** Segment at's level records are the base's again (a reload that kept them failed). */
    void Forget(TSegmentPos at) noexcept;

    /** What changed from the base to level, a store of the base's size. */
    TComparison Compare(const TMapStore &level) const;

    /** The base's records of segment (x, y) where they are held, the segment having changed
     *  since (perhaps back again); none where the level's own records are the base's. */
    const TRecords *Held(std::uint32_t x, std::uint32_t y) const;

    /** Segments a side of the base's level. */
    std::uint32_t SegmentCount() const { return Count; }

    /** Segments whose base records are held. */
    std::size_t HeldSegments() const { return Records.size(); }

    /**
     * The level on view leaves memory (Load maps empties the store) but the base is to
     * outlive it, so that the level read again shows its changes since it was opened: each
     * segment whose records are not held is remembered by a fingerprint of them. A base of
     * another size than onView, or no memory for the fingerprints, starts afresh instead.
     */
    void Detach(const TMapStore &onView);
    /** Whether the base waits for its level to be read again. */
    bool Detached() const { return !Fingerprints.empty(); }
    /**
     * The base's level read again after Detach, fresh being of the base's size: the base
     * holds again. A segment not held whose fingerprint differs changed while no level was
     * on view; its base records are gone and it is its own base from now on. Returns how
     * many did.
     */
    std::size_t Reattach(const TMapStore &fresh);

private:
    std::uint32_t Count = 0;
    /* While detached: each segment's fingerprint, row by row, bottom row first. */
    std::vector<std::uint64_t> Fingerprints;
    /*
     * Where the records live, a slot each, in blocks of 8 MiB: a save that rewrote a large
     * level keeps a million of them, which the allocator hands out slowly one by one, and
     * which it would keep once freed.
     */
    class TSlots {
    public:
        TSlots() = default;
        TSlots(const TSlots &) = delete;
        TSlots &operator=(const TSlots &) = delete;
        ~TSlots() { Clear(); }
        /** A free slot; std::bad_alloc where there is none to be had. */
        std::uint32_t Take();
        void Give(std::uint32_t slot) noexcept;
        /** Every slot free, every block given back. */
        void Clear() noexcept;
        TRecords &operator[](std::uint32_t slot)
        {
            return Blocks[slot / PerBlock][slot % PerBlock];
        }
        const TRecords &operator[](std::uint32_t slot) const
        {
            return Blocks[slot / PerBlock][slot % PerBlock];
        }

    private:
        /* Four huge pages, where the system has them: a block's every page one fault. The
         * page's memory has no pages to map; there a block is what the allocator gives. */
#ifdef __EMSCRIPTEN__
        static constexpr std::size_t BlockBytes = std::size_t(256) << 10;
#else
        static constexpr std::size_t BlockBytes = std::size_t(8) << 20;
#endif
        static constexpr std::uint32_t PerBlock = BlockBytes / sizeof(TRecords);
        std::vector<TRecords *> Blocks;
        /* Given back; its room is kept for every slot handed out, so that Give never fails. */
        std::vector<std::uint32_t> Free;
        std::uint32_t Used = 0;
    };

    /* By reading order, so that Compare lists the changes in it as it goes. */
    struct TReadingOrder {
        bool operator()(TSegmentPos a, TSegmentPos b) const { return ReadingOrder(a, b); }
    };
    /* Each held segment's slot. */
    std::map<TSegmentPos, std::uint32_t, TReadingOrder> Records;
    TSlots Slots;
};

/** How the changes since a base are to be shown. */
struct TShownChanges {
    const TChangeBase &Base;
    /** The base instead of the level (B held). */
    bool ShowingBase = false;
    /** The changes in their colours. */
    bool Shown = false;
};
