#include "SegUtils.h"

#include "VectorClones.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* Low two bits of the index are column 4k, the next two column 4k + 1, and so on. */
struct TUnpackTable {
    std::array<std::array<std::uint8_t, 4>, 256> Cells;
    constexpr TUnpackTable() : Cells()
    {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned k = 0; k < 4; ++k)
                Cells[b][k] = std::uint8_t((b >> (2 * k)) & 3u);
    }
};
constexpr TUnpackTable UnpackTable;

} // namespace

TMapHeader ReadMapHeader(TMapFile &file)
{
    std::uint8_t header[MapHeaderBytes];
    if (!file.Read(header, sizeof header))
        throw EMapError(ErrorReadingFile);
    return {MapSizeFromExponent(ReadInt32LE(header)), ReadInt32LE(header + 16)};
}

namespace {

TTagKind ReadTag(TMapFile &file, const char *message)
{
    std::uint8_t raw[TagBytes];
    const std::uint8_t *at = file.Take(sizeof raw);
    if (!at) {
        if (!file.Read(raw, sizeof raw))
            throw EMapError(message);
        at = raw;
    }
    return TagKind(ReadInt32LE(at));
}

/*
 * The next n bytes, whole: straight from the file's buffer where they lie there, else read
 * into scratch. Nothing is handed out unless all n bytes were had.
 */
const std::uint8_t *TakeWhole(TMapFile &file, std::uint8_t *scratch, std::size_t n,
                              const char *message)
{
    if (const std::uint8_t *at = file.Take(n))
        return at;
    if (!file.Read(scratch, n))
        throw EMapError(message);
    return scratch;
}

} // namespace

TTaggedRecord ReadTaggedRecord(TMapFile &file, std::size_t payload, std::uint8_t *scratch,
                               const char *message)
{
    const TTagKind kind = ReadTag(file, message);
    return {kind, kind == TTagKind::Payload ? TakeWhole(file, scratch, payload, message) : nullptr};
}

void ReadSegment(TMapFile &file, TSegmentBits &bits)
{
    std::uint8_t scratch[sizeof(TSegmentBits)];
    const TTaggedRecord record = ReadTaggedRecord(file, sizeof scratch, scratch, ErrorReadingFile);
    switch (record.Kind) {
    case TTagKind::Clear:
        bits.fill(0);
        return;
    case TTagKind::Full:
        bits.fill(0xFF);
        return;
    case TTagKind::Payload:
        std::memcpy(bits.data(), record.Payload, sizeof scratch);
        return;
    }
}

void UnpackInfoSegment(const std::uint8_t *packed, TInfoCells &cells)
{
    UnpackInfoCells(packed, PackedInfoBytes, cells.data());
}

void UnpackInfoCells(const std::uint8_t *packed, std::size_t bytes, std::uint8_t *cells)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen packed bytes at a time: the four two-bit fields of every byte pulled apart
    // with shifts and a mask, then interleaved back into cell order.
    const __m128i low = _mm_set1_epi8(3);
    for (; i + 16 <= bytes; i += 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(packed + i));
        const __m128i c0 = _mm_and_si128(p, low);
        const __m128i c1 = _mm_and_si128(_mm_srli_epi16(p, 2), low);
        const __m128i c2 = _mm_and_si128(_mm_srli_epi16(p, 4), low);
        const __m128i c3 = _mm_and_si128(_mm_srli_epi16(p, 6), low);
        const __m128i c01lo = _mm_unpacklo_epi8(c0, c1), c01hi = _mm_unpackhi_epi8(c0, c1);
        const __m128i c23lo = _mm_unpacklo_epi8(c2, c3), c23hi = _mm_unpackhi_epi8(c2, c3);
        auto *out = reinterpret_cast<__m128i *>(cells + 4 * i);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(c01lo, c23lo));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(c01lo, c23lo));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(c01hi, c23hi));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(c01hi, c23hi));
    }
#endif
    for (; i < bytes; ++i)
        std::memcpy(cells + 4 * i, UnpackTable.Cells[packed[i]].data(), 4);
}

void PackInfoCells(const std::uint8_t *cells, std::size_t bytes, std::uint8_t *packed)
{
    for (std::size_t i = 0; i < bytes; ++i, cells += 4)
        packed[i] = std::uint8_t((cells[0] & 3u) | (cells[1] & 3u) << 2 | (cells[2] & 3u) << 4
                                 | (cells[3] & 3u) << 6);
}

void ReadInfoSegment(TMapFile &file, TInfoCells &cells)
{
    std::uint8_t scratch[PackedInfoBytes];
    const TTaggedRecord record =
        ReadTaggedRecord(file, sizeof scratch, scratch, ErrorReadingInfoFile);
    switch (record.Kind) {
    case TTagKind::Clear:
        cells.fill(0);
        return;
    case TTagKind::Full:
        cells.fill(3);
        return;
    case TTagKind::Payload:
        UnpackInfoSegment(record.Payload, cells);
        return;
    }
}

std::int32_t ReadWaypointHeader(TMapFile &file)
{
    std::uint8_t header[WaypointHeaderBytes];
    if (!file.Read(header, sizeof header))
        throw EMapError(ErrorReadingWaypointFile);
    return ReadInt32LE(header);
}

void ReadWaypointRecord(TMapFile &file, TWaypointRecord &rec)
{
    std::uint8_t scratch[sizeof(TWaypointRecord)];
    std::memcpy(&rec, TakeWhole(file, scratch, sizeof scratch, ErrorReadingWaypointFile),
                sizeof scratch);
}

CORVANE_VECTOR_CLONES
std::uint32_t SegmentSetCells(const TSegmentBits &bits)
{
    std::uint32_t set = 0;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bits.data() + i, 8); // only how many bits, not which
        set += std::uint32_t(std::popcount(word));
    }
    return set;
}

/* Each value's cells are added up in the bytes of three words, a word of eight cells at a
 * time, which the compiler turns into vector instructions; a byte sees 128 cells, so none
 * overflows. */
CORVANE_VECTOR_CLONES
std::array<std::uint32_t, 4> InfoValueCounts(const TInfoCells &cells)
{
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    std::uint64_t low = 0, high = 0, both = 0;
    for (std::size_t i = 0; i < cells.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, cells.data() + i, 8); // only which bytes hold what is counted
        low += w & Ones;
        high += (w >> 1) & Ones;
        both += w & (w >> 1) & Ones;
    }
    auto total = [](std::uint64_t bytes) { // the eight byte-wide sums, added
        bytes = (bytes & 0x00FF00FF00FF00FFu) + ((bytes >> 8) & 0x00FF00FF00FF00FFu);
        return std::uint32_t((bytes * 0x0001000100010001u) >> 48);
    };
    std::array<std::uint32_t, 4> counts;
    counts[3] = total(both);
    counts[1] = total(low) - counts[3];
    counts[2] = total(high) - counts[3];
    counts[0] = std::uint32_t(cells.size()) - counts[1] - counts[2] - counts[3];
    return counts;
}
