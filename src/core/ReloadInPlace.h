#pragma once

#include "ChangeBase.h"
#include "MapStore.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

/*
 * A reload of a level of the same size, into the store on view itself: each row the loaders
 * read is compared with the store's, and only the records that differ are written, each
 * segment's old records kept the first time one of them changes. Those of a segment the base
 * holds nothing of yet go into the base at once: they are what it needs, and what a reload
 * that fails half way takes back from it to put back. Only a segment that had changed before
 * has its records as they were on view kept beside the base, until the reload ends. No
 * second store is held, and the level on view ends exactly as it was or as the files are.
 *
 * Shown to LoadLevel as a visitor of a load whose records are not kept (TLoadSink's
 * KeepRecords false). It is for a level of the on-view size (SegmentMapCount tells it
 * beforehand): one of another size raises an EMapError before anything is written.
 */
class TReloadInPlace final : public TRowVisitor {
public:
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

    /** The files were read whole: the changed segments' old records stay the base's. */
    void Commit();

    /** Segments written so far. */
    std::size_t Changed() const { return Written; }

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
    /* Of segments the base held before; by y × n + x. */
    std::unordered_map<std::uint64_t, TOld> Old;
    /* By y × n + x, whether the segment's records went into the base in this reload; none
     * before the first. */
    std::vector<bool> Added;
    std::size_t Written = 0;
    bool Committed = false;
};
