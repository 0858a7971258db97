#pragma once

#include "MapFile.h"
#include "Memory.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

/*
 * The map data of one level: the per-segment blocks, the grids that hold them and the
 * readers of the three files. Nothing here knows about windows.
 */

/** 64 rows of 8 bytes, one bit per cell; cell (r, c) is bit c % 8 of byte 8r + c / 8. */
using TSegmentBits = std::array<std::uint8_t, 512>;

/** 32 rows of 32 values 0..3; cell (r, c) is byte 32r + c. */
using TInfoCells = std::array<std::uint8_t, 1024>;

struct TWaypointPos {
    std::uint8_t Column; // low six bits are the column; the top two are shown, never drawn
    std::uint8_t Row;

    /** The cell's column and row inside the segment, 0..63: the low six bits. */
    int CellColumn() const { return Column & 63; }
    int CellRow() const { return Row & 63; }
    /** A waypoint at cell (0, 0) is absent: that cell cannot hold one. */
    bool Present() const { return CellColumn() != 0 || CellRow() != 0; }
};

struct TWaypointRecord {
    std::uint8_t U1;
    std::uint8_t U2;
    std::uint8_t R1;
    std::uint8_t R2;
    TWaypointPos WP[4];
    std::uint8_t Used;
    std::uint8_t Extra[3]; // bytes 13 to 15, shown as they are
};

static_assert(sizeof(TSegmentBits) == 512);
static_assert(sizeof(TInfoCells) == 1024);
static_assert(sizeof(TWaypointRecord) == 16);
static_assert(offsetof(TWaypointRecord, U1) == 0);
static_assert(offsetof(TWaypointRecord, R2) == 3);
static_assert(offsetof(TWaypointRecord, WP) == 4);
static_assert(offsetof(TWaypointRecord, Used) == 12);
static_assert(offsetof(TWaypointRecord, Extra) == 13);

/* The format's numbers. */

/** A segment is 2^6 = 64 cells a side: a header's size in cells, shifted by this, counts segments.
 */
constexpr unsigned SegmentSideShift = 6;
/** Every map record starts with a 32-bit tag; tags 0 and 1 stand alone. */
constexpr std::uint64_t TagBytes = 4;
/** An info record's payload: 1024 two-bit cells, four to a byte. */
constexpr std::size_t PackedInfoBytes = 256;
constexpr std::size_t MapHeaderBytes = 32;
constexpr std::size_t WaypointHeaderBytes = 8;

/** What a map record's tag says: 0 all clear (or all 0), 1 all set (or all 3), else a payload
 *  follows, negative tags too. */
enum class TTagKind { Clear, Full, Payload };

constexpr TTagKind TagKind(std::int32_t tag)
{
    return tag == 0 ? TTagKind::Clear : tag == 1 ? TTagKind::Full : TTagKind::Payload;
}

/* The readers' messages, as the user is shown them. */
inline constexpr const char *ErrorReadingFile = "Error reading file";
inline constexpr const char *ErrorReadingInfoFile = "Error reading info file";
inline constexpr const char *ErrorReadingWaypointFile = "Error reading waypoint file";

/**
 * A square grid of count × count elements indexed [y][x]. Sized in one step; every new
 * element is all zero bytes, and costs nothing until its record is written.
 */
template <class T>
class TGrid {
public:
    TGrid() = default;
    ~TGrid() { Clear(); }
    TGrid(const TGrid &) = delete;
    TGrid &operator=(const TGrid &) = delete;
    TGrid(TGrid &&other) noexcept { Swap(other); }
    TGrid &operator=(TGrid &&other) noexcept
    {
        TGrid moved(std::move(other));
        Swap(moved);
        return *this;
    }

    /** Releases the old elements first, then sizes; throws std::bad_alloc on failure. */
    void Resize(std::uint32_t count)
    {
        Clear();
        if (count == 0)
            return;
        const std::size_t elements = std::size_t(count) * count; // count < 2^32, fits in 64 bits
        if (elements > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = elements * sizeof(T);
        void *block = AllocateZeroed(bytes);
        if (!block)
            throw std::bad_alloc();
        Data = static_cast<T *>(block);
        Bytes = bytes;
        Count = count;
    }

    void Clear() noexcept
    {
        if (Data)
            FreeZeroed(Data, Bytes);
        Data = nullptr;
        Bytes = 0;
        Count = 0;
    }

    /** Rows held; equally the elements in each row. */
    std::uint32_t Rows() const { return Count; }
    bool Empty() const { return Count == 0; }

    T *operator[](std::uint32_t y) { return Data + std::size_t(y) * Count; }
    const T *operator[](std::uint32_t y) const { return Data + std::size_t(y) * Count; }

private:
    void Swap(TGrid &other) noexcept
    {
        std::swap(Data, other.Data);
        std::swap(Bytes, other.Bytes);
        std::swap(Count, other.Count);
    }

    T *Data = nullptr;
    std::size_t Bytes = 0;
    std::uint32_t Count = 0;
};

using TSegments = TGrid<TSegmentBits>;
using TWaypointSegments = TGrid<TWaypointRecord>;
using TInfoSegments = TGrid<TInfoCells>;

/** True when cell (r, c), both 0..63, is set. */
inline bool SegmentBit(const TSegmentBits &bits, unsigned r, unsigned c)
{
    return (bits[8 * r + c / 8] >> (c % 8)) & 1u;
}

/** Row r (0..63) of a segment's cells as one word whose bit c is cell c, whatever the host's
 *  byte order: the drawing counts and expands a row at a time. */
inline std::uint64_t SegmentRowWord(const TSegmentBits &bits, unsigned r)
{
    std::uint64_t word;
    std::memcpy(&word, bits.data() + 8 * r, 8);
    if constexpr (std::endian::native == std::endian::big) { // bytes in file order
        std::uint64_t swapped = 0;
        for (int b = 0; b < 8; ++b, word >>= 8)
            swapped = swapped << 8 | (word & 0xFF);
        word = swapped;
    }
    return word;
}

/** The set cells of a segment, 0 to 4,096. */
std::uint32_t SegmentSetCells(const TSegmentBits &bits);

/** The info cells of each value 0 to 3 of a segment, 1,024 in all. */
std::array<std::uint32_t, 4> InfoValueCounts(const TInfoCells &cells);

/** Little-endian 32-bit value at p, whatever the host's byte order. */
inline std::int32_t ReadInt32LE(const std::uint8_t *p)
{
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8
        | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(u);
}

/**
 * Segments per side for a size exponent: only the low five bits of e + 5 count, so the
 * result is 2^(e mod 32) for e mod 32 up to 25 and 0 from 26 to 31.
 */
inline std::uint32_t MapSizeFromExponent(std::int32_t e)
{
    const std::uint32_t s = (static_cast<std::uint32_t>(e) + 5u) & 31u;
    return static_cast<std::uint32_t>(2u << s);
}

inline std::uint32_t CountFromExponent(std::int32_t e)
{
    return MapSizeFromExponent(e) >> SegmentSideShift;
}

struct TMapHeader {
    std::uint32_t Size; // 2 shifted left by the low five bits of e + 5
    std::int32_t Kind; // 0 for a segment map

    /** Segments per side. */
    std::uint32_t Count() const { return Size >> SegmentSideShift; }
};

/** The 32-byte header of a segment or info map; "Error reading file" when cut short. */
TMapHeader ReadMapHeader(TMapFile &file);

/** One tagged record as the files hold it: its tag, and for a payload its bytes. */
struct TTaggedRecord {
    TTagKind Kind;
    /** The payload's bytes, whole, where Kind is Payload; nullptr otherwise. */
    const std::uint8_t *Payload;
};

/**
 * The walk over one tagged record that every reader of the two maps takes: the tag, then
 * a payload of payload bytes, straight from the file's buffer where it lies there whole,
 * else read into scratch. message where the file is cut short.
 */
TTaggedRecord ReadTaggedRecord(TMapFile &file, std::size_t payload, std::uint8_t *scratch,
                               const char *message);

/** One tagged segment record; "Error reading file" when cut short. bits is written only whole. */
void ReadSegment(TMapFile &file, TSegmentBits &bits);

/** One tagged info record; "Error reading info file" when cut short. cells is written only whole.
 */
void ReadInfoSegment(TMapFile &file, TInfoCells &cells);

/** Expands 256 packed bytes, four two-bit cells each, lowest column in the lowest bits. */
void UnpackInfoSegment(const std::uint8_t *packed, TInfoCells &cells);

/** Expands bytes packed bytes into 4 × bytes cells, as UnpackInfoSegment does. */
void UnpackInfoCells(const std::uint8_t *packed, std::size_t bytes, std::uint8_t *cells);

/** The other way: 4 × bytes cells (their low two bits) into bytes packed bytes. */
void PackInfoCells(const std::uint8_t *cells, std::size_t bytes, std::uint8_t *packed);

/** The 8-byte waypoint header's first field; "Error reading waypoint file" when cut short. */
std::int32_t ReadWaypointHeader(TMapFile &file);

/** One 16-byte record; "Error reading waypoint file" when cut short. rec is written only whole. */
void ReadWaypointRecord(TMapFile &file, TWaypointRecord &rec);
