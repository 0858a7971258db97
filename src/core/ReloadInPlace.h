#pragma once

#include "ChangeBase.h"
#include "MapStore.h"

#include <cstdint>
#include <unordered_map>

/*
 * A reload of a level of the same size, into the store on view itself: each row the loaders
 * read is compared with the store's, and only the records that differ are written, each
 * segment's old records kept the first time one of them changes. Those are what the base
 * needs of a segment that changed, and what a reload that fails half way needs to put
 * back: no second store is held, and the level on view ends exactly as it was or as the
 * files are.
 *
 * Shown to LoadLevel as a visitor of a load whose records are not kept (TLoadSink's
 * KeepRecords false); a level of another size raises TReloadInPlace::EOtherSize before
 * anything is written, for a load into a store of its own instead.
 */
class TReloadInPlace final : public TRowVisitor {
public:
    /** The files' level is of another size than the one on view. */
    struct EOtherSize {};

    /** Into onView, as a load reads the files' counts into counts (a store whose records
     *  are not kept), keeping base up to date. */
    TReloadInPlace(TMapStore &onView, const TMapStore &counts, TChangeBase &base)
        : OnView(onView), Counts(counts), Base(base)
    {
    }
    /** Puts back what was written, where Commit was not reached. */
    ~TReloadInPlace();
    TReloadInPlace(const TReloadInPlace &) = delete;
    TReloadInPlace &operator=(const TReloadInPlace &) = delete;

    void Row(std::uint32_t y, const TSegmentBits *row) override;
    void Row(std::uint32_t y, const TWaypointRecord *row) override;
    void Row(std::uint32_t y, const TInfoCells *row) override;

    /** The files were read whole: each changed segment's old records become the base's,
     *  where it holds none yet. */
    void Commit();

    /** Segments written so far. */
    std::size_t Changed() const { return Old.size(); }

private:
    /* A segment's records as they were before this reload, each kind once it changed. */
    struct TOld {
        TChangeBase::TRecords Records;
        bool Bits = false, Record = false, Info = false;
    };
    template <class T>
    void Apply(std::uint32_t y, const T *row, TGrid<T> &grid, T TChangeBase::TRecords::*field,
               bool TOld::*kept);
    void Undo() noexcept;

    TMapStore &OnView;
    const TMapStore &Counts;
    TChangeBase &Base;
    std::unordered_map<std::uint64_t, TOld> Old; // by y × n + x
    bool Committed = false;
};
