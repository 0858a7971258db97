#pragma once

#include "Level.h"
#include "OptionValues.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QMimeData;

/* The ways a level is named from outside the window: the viewer's command line and a drop.
 * The values corvane-cli reads the same way are in OptionValues.h. */

/** Where the map opens: a scale and the cell it is centred on; no scale for the view the
 *  overview has always had. */
struct TMapPlace {
    std::optional<int> Exponent;
    std::int64_t X = 0;
    std::int64_t Y = 0;
    /** A scale given alone: the map is centred on the segment shown, X and Y unused. */
    bool OnSegment = false;
};

/** What the viewer's command line asks for. */
struct TCommandLine {
    enum TAction { Run, ShowHelp, ShowVersion, UsageError, WritePicture };
    TAction Action = Run;
    /** The help or version text, or for a usage error its line and the usage. */
    QString Text;
    /** The level to open at start, its paths made absolute; none for a bare start. */
    std::optional<TLevelPaths> Level;
    /** The segment to show once that level is loaded. */
    std::optional<TSegmentPos> Segment;
    /** The level to compare it with instead of itself as it was opened. */
    std::optional<TLevelPaths> Compare;
    /** The map window to open with the level. */
    std::optional<TMapPlace> Map;
    /* WritePicture: the window is drawn for Level, Segment and Compare, and its picture
     * written to standard output as PNG, instead of shown. */
};

/**
 * Reads the viewer's arguments (the first being the program): nothing, a folder, or the
 * three files in the prompts' order, and --segment X,Y. Relative paths are taken against
 * the current folder. Needs a QCoreApplication, for the program's name in the usage.
 */
TCommandLine ParseCommandLine(const QStringList &arguments);

/**
 * Parses the program's own arguments before any window exists, so that --help, --version
 * and a usage error need no display.
 */
TCommandLine ReadCommandLine(int argc, char **argv);

/** Prints the help or version to standard output (0) or a usage error to standard error (2). */
int AnswerCommandLine(const TCommandLine &command);

/** "S" or "S@X,Y": a scale (16, 4, 1, 1/8 … 1/4096), alone or with a centre. */
std::optional<TMapPlace> ParseMapPlace(const QString &text);

/**
 * The arguments with --map's value joined to it ("--map=S@X,Y"), where the next argument
 * reads as one: a number or 1/number, with or without @ and more. A --map alone becomes
 * "--map=", so that a parser may take the option with a value. Nothing after "--" is
 * touched: those are paths.
 */
QStringList JoinMapValue(const QStringList &arguments);

/** The level a drop names: one folder, or exactly the three files by their names. */
std::optional<TLevelPaths> LevelFromDrop(const QMimeData *data);
