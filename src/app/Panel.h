#pragma once

#include "SegUtils.h"

#include <QString>

#include <array>
#include <cstdint>

/* The texts of the waypoint panel and the position label, as the window shows them. */

/** Eight characters, bit 7 first: "1" for a set bit, "0" for a clear one. */
QString ByteToBits(std::uint8_t b);

/** Two upper-case hexadecimal digits: the whole byte, top bits included. */
QString HexByte(std::uint8_t b);

/** ByteToBits split in two by a blank: "1010 0101". */
QString SplitBits(std::uint8_t b);

/** "x, y" in unsigned decimal. */
QString PositionText(std::uint32_t x, std::uint32_t y);

/** The texts of Label1 to Label12 for one record. */
std::array<QString, 12> PanelTexts(const TWaypointRecord &rec);

/** A segment as text to copy: "Segment x, y", then the twelve panel texts, a line each. */
QString SegmentText(std::uint32_t x, std::uint32_t y, const TWaypointRecord &rec);
