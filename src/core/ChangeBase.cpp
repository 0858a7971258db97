#include "ChangeBase.h"

#include <cstring>

void TChangeBase::Reset(std::uint32_t count)
{
    Count = count;
    Records.clear();
}

void TChangeBase::Absorb(const TMapStore &onView, const TMapStore &fresh)
{
    TAbsorber absorber(*this, onView, fresh);
    for (std::uint32_t y = 0; y < fresh.SegmentCount; ++y)
        absorber.Row(y, fresh.Segments[y]);
    for (std::uint32_t y = 0; y < fresh.SegmentCount; ++y)
        absorber.Row(y, fresh.WaypointSegments[y]);
    for (std::uint32_t y = 0; y < fresh.SegmentCount; ++y)
        absorber.Row(y, fresh.InfoSegments[y]);
    absorber.Finish();
}

namespace {
constexpr std::uint64_t Stopped = UINT64_MAX;
}

TChangeBase::TAbsorber::~TAbsorber()
{
    Stop();
}

bool TChangeBase::TAbsorber::SameSize() const
{
    return OnView.SegmentCount == Base.Count && Fresh.SegmentCount == Base.Count;
}

void TChangeBase::TAbsorber::Publish(std::uint32_t file, std::uint32_t y)
{
    const std::uint32_t n = Fresh.SegmentCount;
    if (!SameSize() || n == 0)
        return;
#ifdef CORVANE_ONE_THREAD
    AbsorbPublished(n, std::uint64_t(file) * n + y); // beside the reading, where it is read
#else
    if (!Worker.joinable())
        Worker = std::thread([this, n] { Work(n); });
    Published.store(std::uint64_t(file) * n + y + 1, std::memory_order_release);
    Published.notify_one();
#endif
}

void TChangeBase::TAbsorber::Work(std::uint32_t n)
{
    for (std::uint64_t row = 0; row < 3 * std::uint64_t(n); ++row) {
        std::uint64_t published = Published.load(std::memory_order_acquire);
        while (published <= row) {
            Published.wait(published, std::memory_order_acquire);
            published = Published.load(std::memory_order_acquire);
        }
        if (published == Stopped)
            return;
        AbsorbPublished(n, row);
    }
}

void TChangeBase::TAbsorber::AbsorbPublished(std::uint32_t n, std::uint64_t row)
{
    const auto y = std::uint32_t(row % n);
    switch (row / n) {
    case 0:
        AbsorbRow(y, Fresh.Segments, OnView.Segments);
        break;
    case 1:
        AbsorbRow(y, Fresh.WaypointSegments, OnView.WaypointSegments);
        break;
    default:
        AbsorbRow(y, Fresh.InfoSegments, OnView.InfoSegments);
        break;
    }
}

void TChangeBase::TAbsorber::Stop()
{
    if (!Worker.joinable())
        return;
    if (Published.load() < 3 * std::uint64_t(Fresh.SegmentCount)) {
        Published.store(Stopped, std::memory_order_release);
        Published.notify_one();
    }
    Worker.join();
}

template <class T>
void TChangeBase::TAbsorber::AbsorbRow(std::uint32_t y, const TGrid<T> &fresh,
                                       const TGrid<T> &onView)
{
    const T *row = fresh[y], *was = onView[y];
    if (std::memcmp(was, row, sizeof(T) * Base.Count) == 0)
        return; // one call for the whole row: the usual case, and the fastest
    for (std::uint32_t x = 0; x < Base.Count; ++x)
        if (std::memcmp(&was[x], &row[x], sizeof(T)) != 0 && !Base.Records.count({x, y}))
            Base.Records.emplace(TSegmentPos{x, y},
                                 TRecords{OnView.Segments[y][x], OnView.WaypointSegments[y][x],
                                          OnView.InfoSegments[y][x]});
}

void TChangeBase::TAbsorber::Row(std::uint32_t y, const TSegmentBits *)
{
    Publish(0, y);
}

void TChangeBase::TAbsorber::Row(std::uint32_t y, const TWaypointRecord *)
{
    Publish(1, y);
}

void TChangeBase::TAbsorber::Row(std::uint32_t y, const TInfoCells *)
{
    Publish(2, y);
}

void TChangeBase::TAbsorber::Finish()
{
    Stop();
    if (!SameSize())
        Base.Reset(Fresh.SegmentCount);
}

TComparison TChangeBase::Compare(const TMapStore &level) const
{
    TComparison comparison;
    comparison.BaseCount = Count;
    comparison.Count = level.SegmentCount;
    comparison.SameSize = Count == level.SegmentCount;
    if (!comparison.SameSize)
        return comparison;
    for (const auto &[at, base] : Records) {
        TSegmentChange change =
            CompareSegment(base.Bits, base.Record, base.Info, level.Segments[at.Y][at.X],
                           level.WaypointSegments[at.Y][at.X], level.InfoSegments[at.Y][at.X]);
        if (change.Changed()) {
            change.At = at;
            comparison.Changes.push_back(change);
        }
    }
    return comparison;
}

const TChangeBase::TRecords *TChangeBase::Held(std::uint32_t x, std::uint32_t y) const
{
    const auto found = Records.find({x, y});
    return found == Records.end() ? nullptr : &found->second;
}
