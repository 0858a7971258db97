#pragma once

#include "Level.h"
#include "MapStore.h"

#include <stdexcept>
#include <string>
#include <vector>

/*
 * A level as files any tool can edit: its segment map and info map as pictures, its
 * waypoint records as a table. Export writes them from a store; import reads them back
 * into one, by colour and by value, refusing anything that is not exactly a level, so that
 * the round trip never loses or invents a cell.
 *
 * segment-map.png  64n × 64n, greyscale, 1 bit: white a set cell, black a clear one
 * info-map.png     32n × 32n, indexed, 2 bits: red, lime, blue, white for values 0 to 3
 * waypoints.csv    a header line, then a line of x, y and the 16 bytes per segment
 *
 * Both pictures have the level's top row at the top: pixel (px, py) is cell
 * (px, 64n − 1 − py), and info cell (px, 32n − 1 − py).
 */

inline constexpr const char *SegmentPictureName = "segment-map.png";
inline constexpr const char *InfoPictureName = "info-map.png";
inline constexpr const char *WaypointTableName = "waypoints.csv";

/** The table's first line, without its line feed. */
inline constexpr const char *WaypointTableHeader =
    "x,y,u1,u2,r1,r2,wp1_column,wp1_row,wp2_column,wp2_row,wp3_column,wp3_row,wp4_column,"
    "wp4_row,used,byte13,byte14,byte15";

/** Why an exchange file cannot be read; the message names the file and the place. */
class EExchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** The three exchange files in folder. */
struct TExchangePaths {
    std::string SegmentPicture;
    std::string InfoPicture;
    std::string Table;
};
TExchangePaths ExchangePathsIn(const std::string &folder);

/**
 * Writes the complete level in store as the three exchange files, each under a temporary
 * name in its folder, synced, then renamed into place once all three are whole. A path
 * that is one of inputs is refused. Raises EOutputError.
 */
void ExportLevel(const TMapStore &store, const TExchangePaths &paths,
                 const std::vector<std::string> &inputs = {});

/**
 * Reads the three exchange files into store, which must be empty, row by row, and checks
 * every pixel and value. Raises EExchangeError naming the file and the line or pixel, or
 * EMapError where the level would not fit the viewer's memory ceiling.
 */
void ImportLevel(TMapStore &store, const TExchangePaths &paths);
