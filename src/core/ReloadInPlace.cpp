#include "ReloadInPlace.h"

#include <cstring>

TReloadInPlace::~TReloadInPlace()
{
    if (!Committed)
        Undo();
}

template <class T>
void TReloadInPlace::Apply(std::uint32_t y, const T *row, TGrid<T> &grid,
                           T TChangeBase::TRecords::*field, bool TOld::*kept)
{
    const std::uint32_t n = OnView.SegmentCount;
    if (Counts.SegmentCount != n)
        throw EOtherSize{}; // at the segment map's first row, before anything is written
    T *mine = grid[y];
    if (std::memcmp(mine, row, sizeof(T) * n) == 0)
        return; // one call for the whole row: the usual case, and the fastest
    for (std::uint32_t x = 0; x < n; ++x) {
        if (std::memcmp(&mine[x], &row[x], sizeof(T)) == 0)
            continue;
        TOld &old = Old[std::uint64_t(y) * n + x];
        if (!(old.*kept)) {
            old.Records.*field = mine[x];
            old.*kept = true;
        }
        mine[x] = row[x];
    }
}

void TReloadInPlace::Row(std::uint32_t y, const TSegmentBits *row)
{
    Apply(y, row, OnView.Segments, &TChangeBase::TRecords::Bits, &TOld::Bits);
}

void TReloadInPlace::Row(std::uint32_t y, const TWaypointRecord *row)
{
    Apply(y, row, OnView.WaypointSegments, &TChangeBase::TRecords::Record, &TOld::Record);
}

void TReloadInPlace::Row(std::uint32_t y, const TInfoCells *row)
{
    Apply(y, row, OnView.InfoSegments, &TChangeBase::TRecords::Info, &TOld::Info);
}

void TReloadInPlace::Commit()
{
    const std::uint32_t n = OnView.SegmentCount;
    for (auto &[at, old] : Old) {
        const auto x = std::uint32_t(at % n), y = std::uint32_t(at / n);
        // What did not change is as it was: the store holds it.
        if (!old.Bits)
            old.Records.Bits = OnView.Segments[y][x];
        if (!old.Record)
            old.Records.Record = OnView.WaypointSegments[y][x];
        if (!old.Info)
            old.Records.Info = OnView.InfoSegments[y][x];
        Base.Keep({x, y}, old.Records);
    }
    Committed = true;
    Old.clear();
}

void TReloadInPlace::Undo() noexcept
{
    const std::uint32_t n = OnView.SegmentCount;
    for (const auto &[at, old] : Old) {
        const auto x = std::uint32_t(at % n), y = std::uint32_t(at / n);
        if (old.Bits)
            OnView.Segments[y][x] = old.Records.Bits;
        if (old.Record)
            OnView.WaypointSegments[y][x] = old.Records.Record;
        if (old.Info)
            OnView.InfoSegments[y][x] = old.Records.Info;
    }
    Old.clear();
}
