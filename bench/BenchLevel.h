#pragma once

#include "FixtureWriter.h"

#include <cstdint>
#include <cstring>
#include <string>

/* The level the load benchmarks read: every record random, tags of every kind. */

/* A fast, repeatable filler: the content does not matter, only its size and mix of tags. */
struct TXorShift {
    std::uint64_t State = 0x9E3779B97F4A7C15ull;
    std::uint64_t Next()
    {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return State;
    }
};

/* Nine records in ten carry a payload, under tags 2, −1 and others; the rest are 0 or 1. */
inline std::int32_t MixedTag(TXorShift &random)
{
    static const std::int32_t tags[] = {0, 1,  2, -1, 7, 2, -1, 2, INT32_MIN, 12345,
                                        2, -1, 2, -1, 3, 2, -1, 2, 2,         -1};
    return tags[random.Next() % 20];
}

/** The benchmark level of 2^exponent segments a side, written into dir. */
inline TLevelPaths WriteBenchLevel(const std::string &dir, std::int32_t exponent)
{
    const std::uint32_t n = 1u << exponent;
    TXorShift random;
    TBytes segments = MapHeader(exponent, 0), waypoints = WaypointHeader(std::int32_t(n)),
           info = MapHeader(exponent, 1);
    for (std::uint32_t i = 0; i < n * n; ++i) {
        TSegmentBits bits;
        for (std::size_t k = 0; k < bits.size(); k += 8) {
            const std::uint64_t v = random.Next();
            std::memcpy(bits.data() + k, &v, 8);
        }
        AppendSegmentRecord(segments, MixedTag(random), bits);
        const std::int32_t infoTag = MixedTag(random);
        AppendInt32(info, infoTag);
        if (infoTag != 0 && infoTag != 1)
            for (int k = 0; k < 256; ++k)
                info.push_back(std::uint8_t(random.Next()));
        TWaypointRecord rec;
        const std::uint64_t a = random.Next(), b = random.Next();
        std::memcpy(&rec, &a, 8);
        std::memcpy(reinterpret_cast<std::uint8_t *>(&rec) + 8, &b, 8);
        AppendWaypointRecord(waypoints, rec);
    }
    const TLevelPaths paths = LevelPathsInFolder(dir);
    WriteFile(paths.SegmentMap, segments);
    WriteFile(paths.Waypoints, waypoints);
    WriteFile(paths.InfoMap, info);
    return paths;
}
