#pragma once

#include "Level.h"
#include "MapStore.h"
#include "ReachOptions.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/*
 * corvane-cli: check, describe and render levels from a shell, on the viewer's own loaders
 * and drawing. Results go to standard output, diagnostics and usage to standard error.
 */

/** Exit statuses: all good, a bad level or output, a usage error. */
enum TCliStatus { CliOk = 0, CliFailed = 1, CliUsage = 2 };

/** One level as the command line names it. */
struct TCliLevel {
    QString Name; // the folder as given, or the segment map's path as given
    TLevelPaths Paths;
    bool InFolder = true; // named by its folder, not file by file
};

/** What the command line asks for, once parsed. */
struct TCliRequest {
    enum TCommand { None, Check, Info, Render, Diff, Export, Import, Find, Reach };
    TCommand Command = None;
    /** Set when parsing settled the run: help, version or a usage error. */
    std::optional<int> Status;
    /** The help or version text (standard output) or the usage error (standard error). */
    QString Text;

    std::vector<TCliLevel> Levels;
    bool Json = false;
    QString Output; // render: the PNG to write
    std::optional<std::uint32_t> X, Y; // render: the segment
    bool Overview = false; // render: the overview instead
    /* render --map: the view (no exponent: the largest at which the level fits; no centre:
     * the level's), its layers, and X, Y the segment outlined where given. */
    bool Map = false;
    std::optional<int> Exponent;
    std::optional<std::pair<std::int64_t, std::int64_t>> Centre;
    int Width = 1024, Height = 1024;
    bool InfoLayer = false, WaypointLayer = false, Grid = false, Plain = false;
    bool ReachLayer = false; // with Walking's rules
    std::optional<TCliLevel>
        Compare; // render: the changes since this level, shown; find: changed's base
    std::string Query; // find, render --map --find: the query, as given
    /** export: the folder the pictures and table go to; import: the one they come from.
     *  import writes the level named in Levels. */
    std::string Folder;
    bool Force = false; // export, import: replace what is there
    TReachOptions Walking; // reach, render --map --reach: which cells are open, which moves
};

/** Why folder cannot be read as a folder, as the system says it; empty where it can. */
QString FolderProblem(const std::string &folder);

/**
 * Loads level into store, as every command does; where it does not load, the line for
 * standard error that says why, under the program's name, naming the level (as the base
 * where base is set) and its file, or only the folder where that is what is missing.
 */
std::optional<QString> LoadOrSay(TMapStore &store, const TCliLevel &level, bool base = false,
                                 const TLoadSink &sink = {});

/** status, or CliFailed with a message on standard error where out could not be written: a
 *  full disk or a closed pipe is a failure like any other. */
int Finish(std::FILE *out, int status);

/** What standard error says where the reach of level, of count × count segments, does not fit
 *  in memory: trouble, never a finding. */
QString ReachShortOfMemory(const TCliLevel &level, std::uint32_t count);

/** The most pixels a side of a map render --map writes. */
constexpr std::uint32_t MapViewLimit = 16384;

/** The program's name, as its messages and help give it. */
inline const QString CliProgram = QStringLiteral("corvane-cli");

/** Parses the arguments, the first being the program. Needs a QCoreApplication. */
TCliRequest ParseCli(const QStringList &arguments);

/** Runs the request's command with the handler its entry in the commands' table names:
 *  results on standard output, or a picture in a file; diagnostics on standard error. */
int RunCommand(const TCliRequest &request);

/** check: a line or JSON object per level on out; CliOk when every level loads. */
int RunCheck(const TCliRequest &request, std::FILE *out);

/**
 * find: a line (or JSON object) per segment that matches, in reading order, then a
 * summary, on out. CliOk where some segment matches, CliFailed where none does, CliUsage
 * where the level (or the base) does not load or the output cannot be written.
 */
int RunFind(const TCliRequest &request, std::FILE *out);

/**
 * reach: a line (or JSON object) per waypoint on a blocked cell or apart from the main
 * region, in reading order, then a summary, on out. As a lint tool: CliOk where there is
 * none, CliFailed where there is one, CliUsage where the level does not load or the output
 * cannot be written.
 */
int RunReach(const TCliRequest &request, std::FILE *out);

/** info: what one level holds, as text or one JSON object, on out. */
int RunInfo(const TCliRequest &request, std::FILE *out);

/**
 * diff: what changed from the first level (the base) to the second, a line or JSON object
 * per changed segment and a summary, on out. As diff(1): 0 the same, 1 different, 2 a
 * level that does not load (said on standard error) or an output that cannot be written.
 */
int RunDiff(const TCliRequest &request, std::FILE *out);

/** render: a PNG of the window at a segment (drawn by the viewer program, see
 *  ViewerPicture.h), or of the overview. Needs no Q*Application. */
int RunRender(const TCliRequest &request, std::FILE *err);

/** The files render reads, which its output must not replace. */
std::vector<std::string> RenderInputs(const TCliRequest &request);

/** render --map: the view of store (changes since base, where given) as PNG, drawn and
 *  written a strip at a time. Usage errors that need the level are said here. */
int RenderMap(const TCliRequest &request, const TMapStore &store, const TMapStore *base,
              std::FILE *err);

/** export: the level as two pictures and a table in the request's folder. */
int RunExport(const TCliRequest &request);

/** import: the pictures and table in the request's folder as the level's three files. */
int RunImport(const TCliRequest &request);

/** The whole program: parses, then runs the command under the application it needs. */
int RunCli(int argc, char **argv);
