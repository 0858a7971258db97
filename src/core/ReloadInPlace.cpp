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
    if (Counts.SegmentCount != n) // at the segment map's first row, before anything is written
        throw EMapError("The segment map was rewritten at another size while it was read: "
                        "the level on view is kept as it was");
    T *mine = grid[y];
    if (std::memcmp(mine, row, sizeof(T) * n) == 0)
        return; // one call for the whole row: the usual case, and the fastest
    for (std::uint32_t x = 0; x < n; ++x) {
        if (std::memcmp(&mine[x], &row[x], sizeof(T)) == 0)
            continue;
        const std::uint64_t at = std::uint64_t(y) * n + x;
        if (!Added.empty() && Added[at]) {
            // In the base since another of its files changed it in this reload.
        } else if (Base.Keep({x, y},
                             {OnView.Segments[y][x], OnView.WaypointSegments[y][x],
                              OnView.InfoSegments[y][x]})) {
            // Its first change since the base: nothing of it was written yet, so the store's
            // records are the base's, kept there at once rather than copied there later.
            if (Added.empty())
                Added.resize(std::size_t(n) * n);
            Added[at] = true;
            ++Written;
        } else {
            const auto [old, first] = Old.try_emplace(at);
            if (first)
                ++Written;
            if (!(old->second.*kept)) {
                old->second.Records.*field = mine[x];
                old->second.*kept = true;
            }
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
    // The base has what it needs already; the rest was only for putting things back.
    Committed = true;
    Old = {};
    Added = {};
}

void TReloadInPlace::Undo() noexcept
{
    const std::uint32_t n = OnView.SegmentCount;
    for (std::uint64_t at = 0; at < Added.size(); ++at) {
        if (!Added[at])
            continue;
        const auto x = std::uint32_t(at % n), y = std::uint32_t(at / n);
        const TChangeBase::TRecords &old = *Base.Held(x, y);
        OnView.Segments[y][x] = old.Bits;
        OnView.WaypointSegments[y][x] = old.Record;
        OnView.InfoSegments[y][x] = old.Info;
        Base.Forget({x, y});
    }
    Added = {};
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
