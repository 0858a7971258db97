/*
 * Keeps, for a level that is reloaded repeatedly, the old records of those segments that have
 * changed since it was opened. TAbsorber compares the rows of the new store with the store on view
 * and calls Keep; Compare sets the kept records against the current level. Records maps a segment
 * to a slot and TSlots owns the memory behind it, so the two change together. Between Detach and
 * Reattach, fingerprints stand in for a level that is not in memory. Nothing here locks: the base
 * is the worker's until Stop has joined it.
 */
#include "ChangeBase.h"

#include "InStretches.h"
#include "Memory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <system_error>

// Without records a segment counts as unchanged, so dropping them all makes the level on view the
// base; emptying Fingerprints also ends a detached state.
void TChangeBase::Reset(std::uint32_t count)
{
    Count = count;
    Records.clear();
    Slots.Clear();
    Fingerprints = {};
}

std::uint32_t TChangeBase::TSlots::Take()
{
    if (!Free.empty()) {
        const std::uint32_t slot = Free.back();
        Free.pop_back();
        return slot;
    }
    // Free can hold at most Used entries, so its room grows before a slot goes out: with 1024
    // slots out and room for 1024, it becomes at least 2048. Give is noexcept and runs in Keep's
    // catch block, so its push_back must not allocate.
    if (Free.capacity() <= Used)
        Free.reserve(std::max<std::size_t>(2 * Free.capacity(), 1024));
    if (Used == Blocks.size() * PerBlock) {
        // Room for the pointer comes first; were push_back to throw after the allocation, the
        // block would leak.
        Blocks.reserve(Blocks.size() + 1);
        void *block = AllocateZeroed(BlockBytes);
        if (!block)
            throw std::bad_alloc();
        Blocks.push_back(static_cast<TRecords *>(block));
    }
    return Used++;
}

void TChangeBase::TSlots::Give(std::uint32_t slot) noexcept
{
    Free.push_back(slot);
}

void TChangeBase::TSlots::Clear() noexcept
{
    for (TRecords *block : Blocks)
        FreeZeroed(block, BlockBytes);
    Blocks = {};
    Free = {};
    Used = 0;
}

bool TChangeBase::Keep(TSegmentPos at, const TRecords &records)
{
    const auto found = Records.lower_bound(at);
    // The first records kept win: a segment changed by two reloads still holds what it had at
    // opening.
    if (found != Records.end() && !Records.key_comp()(at, found->first))
        return false;
    const std::uint32_t slot = Slots.Take();
    try {
        Records.emplace_hint(found, at, slot);
    } catch (...) {
        Slots.Give(slot);
        throw;
    }
    Slots[slot] = records;
    return true;
}

void TChangeBase::Forget(TSegmentPos at) noexcept
{
    const auto found = Records.find(at);
    if (found == Records.end())
        return;
    Slots.Give(found->second);
    Records.erase(found);
    // A slot given back leaves its block allocated; with the last record gone the blocks can go
    // too.
    if (Records.empty())
        Slots.Clear();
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

// A thread still joinable at its destruction would end the program through std::terminate; after
// Finish there is none left to join.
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
    // The count says that this row and all before it are read, so rows must come file by file and
    // in ascending y. The release store pairs with the worker's acquire load and makes the row's
    // bytes visible to it. With n = 4, file 1 and y 2 publish 7.
    Published.store(std::uint64_t(file) * n + y + 1, std::memory_order_release);
    Published.notify_one();
#endif
}

void TChangeBase::TAbsorber::Work(std::uint32_t n)
{
    for (std::uint64_t row = 0; row < 3 * std::uint64_t(n); ++row) {
        std::uint64_t published = Published.load(std::memory_order_acquire);
        // Several rows may be published while one is compared, and then there is no waiting.
        // Stopped is larger than any row number, so it ends this loop too.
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
    // With n = 4, row 9 is file 9 / 4 = 2, the info cells, at y = 9 % 4 = 1.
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
    // With all 3n rows published the worker is left to finish them; a reload that broke off
    // earlier is cut short instead.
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
    // A segment may differ in more than one file. Keep gets all three records at the first
    // difference and refuses the later ones, so the files need no matching up.
    for (std::uint32_t x = 0; x < Base.Count; ++x)
        if (std::memcmp(&was[x], &row[x], sizeof(T)) != 0)
            Base.Keep(
                {x, y},
                {OnView.Segments[y][x], OnView.WaypointSegments[y][x], OnView.InfoSegments[y][x]});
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
    for (const auto &[at, slot] : Records) {
        const TRecords &base = Slots[slot];
        TSegmentChange change =
            CompareSegment(base.Bits, base.Record, base.Info, level.Segments[at.Y][at.X],
                           level.WaypointSegments[at.Y][at.X], level.InfoSegments[at.Y][at.X]);
        // A segment that has changed back keeps its records but is not listed.
        if (change.Changed()) {
            change.At = at;
            comparison.Changes.push_back(change);
        }
    }
    return comparison;
}

// The pointer leads into a block, and blocks do not move as more are added; it holds until the
// segment is forgotten or the base reset.
const TChangeBase::TRecords *TChangeBase::Held(std::uint32_t x, std::uint32_t y) const
{
    const auto found = Records.find({x, y});
    return found == Records.end() ? nullptr : &Slots[found->second];
}

namespace {

/* The murmur finaliser with a step before it: every bit of x reaches every bit. */
constexpr std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

constexpr std::size_t KeyBlocks = 32; // more than a segment's 24 blocks of 64 bytes
using TKeys = std::array<std::array<std::uint64_t, 8>, KeyBlocks>;

constexpr TKeys MakeKeys()
{
    TKeys keys{};
    std::uint64_t state = 0;
    for (auto &block : keys)
        for (std::uint64_t &key : block)
            key = Mix(state++);
    return keys;
}

constexpr TKeys Keys = MakeKeys();

/* A 64-bit digest of one segment's records, in the manner of a multilinear hash: each
 * word, mixed with a key of its own, adds the product of its two halves to one of eight
 * lanes and itself to the lane beside, a loop the compiler turns into vector instructions;
 * the lanes then go through a final avalanche. Equal records give equal fingerprints; a
 * difference a different one but for a chance of about 2^-64 (the records are no one's
 * attack on it). */
class TFingerprint {
public:
    void Add(const void *bytes, std::size_t size)
    {
        const auto *at = static_cast<const unsigned char *>(bytes);
        // Block runs on from one Add to the next, so the blocks of a later record meet other keys
        // than those of the first.
        for (std::size_t i = 0; i + 64 <= size; i += 64, ++Block) {
            const std::uint64_t *key = Keys[Block % KeyBlocks].data();
            for (std::size_t lane = 0; lane < 8; ++lane) {
                std::uint64_t word;
                std::memcpy(&word, at + i + 8 * lane, 8);
                const std::uint64_t keyed = word ^ key[lane];
                // A product is 0 whenever either half of keyed is, whatever the other half holds;
                // the plain sum keeps what is lost there.
                Sums[lane] += word;
                Lanes[lane] += (keyed & 0xFFFFFFFFu) * (keyed >> 32);
            }
        }
        // What the 64-byte blocks leave over is chained in order through Mix: the 16 bytes of a
        // waypoint record make no block and come here as two words.
        for (std::size_t i = size / 64 * 64; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, at + i, 8);
            Tail = Mix(Tail ^ word);
        }
    }

    std::uint64_t Value() const
    {
        // Each word's sum beside its product, every lane's bits spread over h by a rotation
        // and a multiply, and all of them over every bit by a last mix.
        std::uint64_t h = Tail + Block;
        for (std::size_t lane = 0; lane < 8; ++lane)
            h = std::rotl((h ^ (Lanes[lane] + Sums[lane ^ 1])) * 0x9E3779B185EBCA87u, 29);
        return Mix(h);
    }

private:
    std::uint64_t Lanes[8] = {};
    std::uint64_t Sums[8] = {};
    std::uint64_t Tail = 0;
    std::uint64_t Block = 0;
};

std::uint64_t FingerprintOf(const TMapStore &store, std::uint32_t x, std::uint32_t y)
{
    // Add leaves out a remainder of fewer than 8 bytes, so a record of another size would have
    // bytes that the fingerprint misses.
    static_assert(sizeof(TSegmentBits) % 8 == 0 && sizeof(TWaypointRecord) % 8 == 0
                  && sizeof(TInfoCells) % 8 == 0);
    TFingerprint print;
    print.Add(&store.Segments[y][x], sizeof(TSegmentBits));
    print.Add(&store.WaypointSegments[y][x], sizeof(TWaypointRecord));
    print.Add(&store.InfoSegments[y][x], sizeof(TInfoCells));
    return print.Value();
}

} // namespace

void TChangeBase::Detach(const TMapStore &onView)
{
    if (onView.SegmentCount != Count || Count == 0) {
        Reset(onView.SegmentCount);
        return;
    }
    try {
        Fingerprints.assign(std::size_t(Count) * Count, 0);
    } catch (const std::bad_alloc &) {
        Reset(Count); // the changes are lost, not the load that follows
        return;
    }
    InStretches(Count, [&](std::uint32_t first, std::uint32_t end) {
        // A stretch writes from its own first row on, so stretches of different rows share no
        // element: with Count 100, first 25 starts at 2500.
        std::uint64_t *print = Fingerprints.data() + std::size_t(first) * Count;
        for (std::uint32_t y = first; y < end; ++y)
            for (std::uint32_t x = 0; x < Count; ++x)
                *print++ = FingerprintOf(onView, x, y);
        return std::size_t(0);
    });
}

std::size_t TChangeBase::Reattach(const TMapStore &fresh)
{
    std::size_t lost = 0;
    if (Detached() && fresh.SegmentCount == Count)
        lost = InStretches(Count, [&](std::uint32_t first, std::uint32_t end) {
            std::size_t changed = 0;
            const std::uint64_t *print = Fingerprints.data() + std::size_t(first) * Count;
            // A held segment is passed over, as its base records are there for Compare to show the
            // change. The map is searched only where fingerprints differ.
            for (std::uint32_t y = first; y < end; ++y)
                for (std::uint32_t x = 0; x < Count; ++x, ++print)
                    if (*print != FingerprintOf(fresh, x, y) && !Records.count({x, y}))
                        ++changed;
            return changed;
        });
    Fingerprints = {};
    return lost;
}
