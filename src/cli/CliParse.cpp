// The command line of corvane-cli: a table of its commands, each with what it takes, and
// the checks that turn the arguments into a request or a usage error.
#include "Cli.h"

#include "Console.h"
#include "MapPicture.h"
#include "OptionValues.h"
#include "Query.h"
#include "ShownText.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

/* A query as a message quotes it: on one line, and with nothing a terminal would act on. */
QString QuotedQuery(const std::string &text)
{
    return QLatin1Char('"') + PathFromSystem(ShownBytes(text)) + QLatin1Char('"');
}

// Help cuts this text at its first line break for commands that take no files one by one, so the
// first line must stay a whole sentence about folders.
const char *const LevelText =
    "A LEVEL is a folder holding Infantry1Level0Map.raw, Infantry.raw and InfantryInfo.raw.\n"
    "Instead of a folder, one level may be named file by file with\n"
    "--segment-map FILE --waypoints FILE --info-map FILE.\n";

// The statuses of the commands that have no list of their own; diff, find and reach give theirs in
// their descriptions, and Help leaves this text out for them.
const char *const StatusText =
    "Exit status: 0 when all is well, 1 when a level does not load or the output cannot\n"
    "be written, 2 for a usage error.\n";

// A request that parsing has already answered: it carries an exit status and the text to show, and
// its Command keeps its default, so there is nothing for RunCommand to run.
TCliRequest Settled(int status, const QString &text)
{
    TCliRequest request;
    request.Status = status;
    request.Text = text;
    return request;
}

// The problem comes first and the help after a blank line. ParseCli passes the program's help,
// TCommandParse::Wrong the command's own.
TCliRequest Usage(const QString &problem, const QString &usage)
{
    // Both texts go in with one call of arg, which fills the places in a single pass: a %1 typed
    // by the user and quoted in the problem stays as it is.
    return Settled(CliUsage, QStringLiteral("corvane-cli: %1\n\n%2").arg(problem, usage));
}

/* What a command takes besides --help, in the order its help lists it. */
enum TTakes : unsigned {
    // Each value is a bit of its own, joined with | in the table and tested with &: find's Json |
    // Files | FindOptions | ReachOptions is 1 + 8 + 16 + 32 = 57. A new one takes the next free
    // bit, 64, and needs its options added in the constructor of TCommandParse, or the parser
    // rejects them.
    Json = 1, // --json
    Force = 2, // --force
    RenderOptions = 4, // -o, --segment, --overview, --compare, --map and the map's
    Files = 8, // a level named file by file
    FindOptions = 16, // find's --compare and its query
    ReachOptions = 32, // --open and --diagonal
};

/* A line of the program's help: how the command is given, and what it does. */
struct TUsage {
    const char *Synopsis; // after the command's name; a line break continues it
    const char *Summary;
};

// One command, from its name to the function that runs it. Takes decides which options its parser
// knows and which checks Run makes. Positional and PositionalText only feed the help and messages:
// Qt does not count positional arguments, so the Take methods do.
struct TCommandSpec {
    const char *Name;
    TCliRequest::TCommand Command;
    int (*Run)(const TCliRequest &request);
    std::vector<TUsage> Usages;
    unsigned Takes;
    const char *Positional;
    const char *PositionalText;
    const char *Description;
};

// The help lists the commands in this order. ParseCli looks an entry up by Name and RunCommand by
// Command, each stopping at the first match, so both must be unique. The lambdas fix the stream a
// command writes to: standard output for those that report, standard error for render, whose
// result is a file.
const TCommandSpec Commands[] = {
    {"check",
     TCliRequest::Check,
     [](const TCliRequest &request) { return RunCheck(request, stdout); },
     {{"[--json] LEVEL...", "load each level as the viewer does and say whether it is whole"}},
     Json | Files,
     "LEVEL...",
     "A level's folder.",
     "Loads each level with the viewer's loaders, in the viewer's order, and says whether it is "
     "whole:\none line (or, with --json, one JSON object) per level on standard output."},
    {"info",
     TCliRequest::Info,
     [](const TCliRequest &request) { return RunInfo(request, stdout); },
     {{"[--json] LEVEL", "what a level holds: sizes, record tags, cells, waypoints"}},
     Json | Files,
     "LEVEL",
     "A level's folder.",
     "Loads one level and says what it holds: the files' sizes, their records by tag,\nthe set "
     "cells, the segments with each waypoint, the info cells of each value."},
    {"diff",
     TCliRequest::Diff,
     [](const TCliRequest &request) { return RunDiff(request, stdout); },
     {{"[--json] BASE LEVEL", "what changed from BASE to LEVEL, segment by segment"}},
     Json,
     "BASE LEVEL",
     "The two levels' folders.",
     "Loads two versions of a level and says what changed from BASE to LEVEL: one line (or, "
     "with\n--json, one JSON object) per changed segment, top row first, then a summary.\nExit "
     "status: 0 the same, 1 different, 2 a level that does not load or a usage error."},
    {"find",
     TCliRequest::Find,
     [](const TCliRequest &request) { return RunFind(request, stdout); },
     {{"[--json] [--compare BASE] LEVEL QUERY",
       "the segments that match a query, such as \"wp2 = 0\""}},
     Json | Files | FindOptions | ReachOptions,
     "LEVEL QUERY",
     "A level's folder, and the query.",
     "Loads one level and lists the segments that match QUERY: one line (or, with --json, one "
     "JSON\nobject with the quantities the query names) per segment, top row first, then a "
     "summary.\nExit status: 0 some segment matches, 1 none does, 2 a usage error, a malformed "
     "query or a\nlevel that does not load.\n\n"
     "A query is a condition on one segment. Its quantities: x and y (x from the left, y from "
     "the\nbottom); set, its set cells (0 to 4096); info0 to info3, its info cells of each "
     "value (0 to 1024);\nwp1 to wp4, 1 where that waypoint is present, else 0; u1, u2, r1, "
     "r2 and used, the record's\nbytes 0 to 3 and 12; changed, 1 where the segment differs "
     "from the base given with --compare;\nblocked and apart, its waypoints on a blocked cell "
     "and apart from the main region, and\nunreached, its open cells no waypoint reaches, as "
     "reach says them (with its --open and --diagonal).\nA term is QUANTITY OP NUMBER, OP one of = "
     "== != < <= > "
     ">=; "
     "either side may be a quantity\n(\"info1 > info0\", \"5 > u1\"), and either may be masked, "
     "QUANTITY & MASK (\"set & 0xFF = used\").\nA quantity alone is one other than 0: \"wp1\" is "
     "\"wp1 != 0\". Numbers are decimal or 0x hexadecimal.\nTerms combine with not, and, or, "
     "also written !, &&, || (binding in that order), and parentheses.\nQuote the query, as ! and "
     "& mean something to the shell. Examples: \"wp2 = 0\", \"set = 4096\",\n\"used & 0x80 != "
     "0\", \"(x < 2 or x > 61) and set > 0\", 'wp1 && !wp2', \"x == y || changed\"."},
    {"reach",
     TCliRequest::Reach,
     [](const TCliRequest &request) { return RunReach(request, stdout); },
     {{"[--json] [--open set|clear] [--diagonal] LEVEL",
       "which waypoints can reach each other, which stand on a wall"}},
     Json | Files | ReachOptions,
     "LEVEL",
     "A level's folder.",
     "Loads one level and says whether it works: a unit walks from an open cell to its four\n"
     "neighbours (eight with --diagonal), a cell being open where its bit is clear (set with\n"
     "--open set). One line (or, with --json, one JSON object) per waypoint on a blocked cell\n"
     "or apart from the main region, the region with the most waypoints, in reading order;\n"
     "then a summary, with the open cells no waypoint reaches.\nExit status: 0 every "
     "waypoint is in the main region, 1 one is blocked or apart, 2 a usage\nerror, a level "
     "that does not load or an output that cannot be written."},
    {"render",
     TCliRequest::Render,
     [](const TCliRequest &request) { return RunRender(request, stderr); },
     {{"LEVEL -o FILE.png (--segment X,Y | --overview) [--compare BASE]",
       "a picture of the viewer at a segment, or of the overview"},
      {"LEVEL -o FILE.png --map [--scale S] [--centre X,Y] [--size W,H]\n"
       "[--info] [--waypoints] [--grid] [--reach [--open set|clear] [--diagonal]]\n"
       "[--segment X,Y] [--compare BASE] [--plain]",
       "a view of the map at any scale"}},
     RenderOptions | Files | ReachOptions,
     "LEVEL",
     "A level's folder.",
     "Writes a PNG: the viewer's window as it shows segment X,Y after a load (--segment),\nthe "
     "overview of the whole level (--overview), or a view of the map (--map) as the map\nwindow "
     "shows it, with the segment X,Y outlined where --segment is given. Needs no display."},
    {"export",
     TCliRequest::Export,
     RunExport,
     {{"[--force] LEVEL DIR", "the level as two pictures and a table, to edit"}},
     Force | Files,
     "LEVEL DIR",
     "A level's folder, and the folder the pictures and table go to.",
     "Writes the level into DIR (made if missing) as segment-map.png (64n x 64n pixels, 1-bit "
     "grey:\nwhite a set cell), info-map.png (32n x 32n, 2-bit indexed: red, lime, blue, white "
     "for 0 to 3)\nand waypoints.csv (x, y and the 16 bytes of each segment, in the files' "
     "order); the level's\ntop row is at the top. Files there are replaced only with --force."},
    // The level import writes is its folder: it takes no files one by one.
    {"import",
     TCliRequest::Import,
     RunImport,
     {{"[--force] DIR LEVEL", "those pictures and table as the level's files"}},
     Force,
     "DIR LEVEL",
     "The folder of the pictures and table, and the level's folder.",
     "Reads segment-map.png, info-map.png and waypoints.csv from DIR, as export writes them, and "
     "writes\nthe level's three files into the folder LEVEL (made if missing), all three or "
     "none. Pictures are\nread by colour, whatever an editor saved them as: every segment map "
     "pixel must be exactly black\nor white, every info map pixel exactly red, lime, blue or "
     "white, fully opaque. An existing level\nis replaced only with --force."},
};

/* A line of the help, its text beginning in the summaries' column; a left side that reaches
 * the column has two spaces after it, and one that goes past it a line of its own. */
QString HelpLine(const QString &left, const QString &text)
{
    // Counted with the two spaces of indent. "-v, --version" is 13 characters, 15 with the indent,
    // and is padded to 28. A left side of 26 makes 28 and is padded to 30 for its two spaces; one
    // of 27 makes 29, and its text goes on the next line.
    constexpr qsizetype column = 28;
    const QString start = QStringLiteral("  ") + left;
    // A left side with a line break always gets this form: padding counts the whole string, not
    // its last line, so it could not line the text up.
    if (start.size() > column || start.contains(QLatin1Char('\n')))
        return start + QLatin1Char('\n') + QString(column, QLatin1Char(' ')) + text
            + QLatin1Char('\n');
    return start.leftJustified(std::max(column, start.size() + 2)) + text + QLatin1Char('\n');
}

/* The program's help, a line for each way of giving a command. */
QString ProgramHelp()
{
    QStringList names;
    QString lines;
    for (const TCommandSpec &spec : Commands) {
        const QString name = QString::fromUtf8(spec.Name);
        names << name;
        // A synopsis continued on a second line goes on under the command's arguments.
        const QString continued = QLatin1Char('\n') + QString(name.size() + 3, QLatin1Char(' '));
        // A command with several usages, as render has, gets a line for each, with its name
        // repeated. The 3 in the continuation's indent is the two spaces HelpLine puts before the
        // name and the one after it: for render, 6 + 3 = 9 spaces.
        for (const TUsage &usage : spec.Usages)
            lines += HelpLine(
                name + QLatin1Char(' ')
                    + QString::fromUtf8(usage.Synopsis).replace(QLatin1Char('\n'), continued),
                QString::fromUtf8(usage.Summary));
    }
    return QStringLiteral("Usage: %1 %2 [options] LEVEL...\n"
                          "Checks, describes and renders levels without a display.\n\n"
                          "Commands:\n")
               .arg(CliProgram, names.join(QLatin1Char('|')))
        + lines + QStringLiteral("\nOptions:\n")
        + HelpLine(QStringLiteral("-h, --help"),
                   QStringLiteral("this help; COMMAND --help for a command's own"))
        + HelpLine(QStringLiteral("-v, --version"), QStringLiteral("the version"))
        + QLatin1Char('\n') + QLatin1String(LevelText) + QLatin1Char('\n')
        + QLatin1String(StatusText);
}

/* Every option of every command; a command's parser takes those its entry names. */
struct TOptions {
    // A parser gets copies of some of these, chosen by the constructor of TCommandParse. Several
    // share a name and differ only in their help text, so at most one of each name may be added to
    // a parser: Qt refuses a second option with a name already taken.
    QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("This command's help.")};
    QCommandLineOption SegmentMap{QStringLiteral("segment-map"),
                                  QStringLiteral("The level's segment map."),
                                  QStringLiteral("FILE")};
    QCommandLineOption Waypoints{QStringLiteral("waypoints"),
                                 QStringLiteral("The level's waypoint file."),
                                 QStringLiteral("FILE")};
    QCommandLineOption InfoMap{QStringLiteral("info-map"), QStringLiteral("The level's info map."),
                               QStringLiteral("FILE")};
    QCommandLineOption Json{QStringLiteral("json"),
                            QStringLiteral("JSON on standard output, one object per level and "
                                           "line.")};
    // Same name as Json above, other words. Qt looks an option up by its name, so asking the
    // parser for Options.Json also answers for this one, for DiffJson and for ReachJson.
    QCommandLineOption FindJson{QStringLiteral("json"),
                                QStringLiteral("JSON Lines on standard output: one object per "
                                               "matching segment, with the quantities the query "
                                               "names, then one for the summary.")};
    QCommandLineOption DiffJson{QStringLiteral("json"),
                                QStringLiteral("JSON Lines on standard output: one object per "
                                               "changed segment, then one for the summary.")};
    QCommandLineOption Output{{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("The PNG file to write."),
                              QStringLiteral("FILE")};
    QCommandLineOption Segment{QStringLiteral("segment"),
                               QStringLiteral("The window at segment X,Y (x from the left, y "
                                              "from the bottom)."),
                               QStringLiteral("X,Y")};
    QCommandLineOption Compare{QStringLiteral("compare"),
                               QStringLiteral("Show the changes since the level in FOLDER, as "
                                              "the viewer shows them."),
                               QStringLiteral("FOLDER")};
    // The --compare of find. Render adds Compare instead, and no command takes both.
    QCommandLineOption ChangedBase{QStringLiteral("compare"),
                                   QStringLiteral("The base that changed is counted from: the "
                                                  "level in FOLDER."),
                                   QStringLiteral("FOLDER")};
    QCommandLineOption Overview{QStringLiteral("overview"),
                                QStringLiteral("The overview of the whole level.")};
    QCommandLineOption Map{QStringLiteral("map"),
                           QStringLiteral("The map: a view of the level at any scale, as the map "
                                          "window shows it.")};
    QCommandLineOption Scale{QStringLiteral("scale"),
                             QStringLiteral("The map's pixels a cell: 16, 8, 4, 2, 1, 1/2 … "
                                            "1/4096 (default: the largest at which the whole "
                                            "level fits)."),
                             QStringLiteral("S")};
    QCommandLineOption Centre{QStringLiteral("centre"),
                              QStringLiteral("The cell at the map's centre, x from the left and y "
                                             "from the bottom (default: the level's centre)."),
                              QStringLiteral("X,Y")};
    QCommandLineOption Size{QStringLiteral("size"),
                            QStringLiteral("The map's pixels across and down, 1 to 16384 each "
                                           "(default: 1024,1024)."),
                            QStringLiteral("W,H")};
    QCommandLineOption Info{QStringLiteral("info"),
                            QStringLiteral("The map of the info map instead of the segment map.")};
    // A name of its own, because render also knows --waypoints, which takes a FILE; one parser
    // cannot hold a flag and a valued option under the same name. WaypointsAsLayer turns the short
    // spelling into this one.
    QCommandLineOption WaypointMarkers{
        QStringLiteral("waypoint-markers"),
        QStringLiteral("Each waypoint's marker in its colour over a black ring, at every scale; "
                       "--waypoints says the same where the level is a folder.")};
    QCommandLineOption Grid{QStringLiteral("grid"),
                            QStringLiteral("A line between segments, where a segment is 16 "
                                           "pixels or more.")};
    QCommandLineOption Find{QStringLiteral("find"),
                            QStringLiteral("Mark the segments that match QUERY, as find lists "
                                           "them."),
                            QStringLiteral("QUERY")};
    QCommandLineOption Reach{QStringLiteral("reach"),
                             QStringLiteral("The reach over the map: unreached cells orange, the "
                                            "cells of regions apart sky, blocked and apart "
                                            "waypoints pink, as reach finds them (with its "
                                            "--open and --diagonal).")};
    QCommandLineOption Plain{QStringLiteral("plain"),
                             QStringLiteral("The map's base picture alone, without the layers "
                                            "the other options ask for.")};
    QCommandLineOption ReachJson{QStringLiteral("json"),
                                 QStringLiteral("JSON Lines on standard output: one object per "
                                                "blocked or apart waypoint, then one for the "
                                                "summary.")};
    QCommandLineOption Open{QStringLiteral("open"),
                            QStringLiteral("Which cells a unit walks on: clear (the default) or "
                                           "set."),
                            QStringLiteral("set|clear")};
    QCommandLineOption Diagonal{QStringLiteral("diagonal"),
                                QStringLiteral("Moves to the four diagonal neighbours too.")};
    QCommandLineOption Force{QStringLiteral("force"),
                             QStringLiteral("Replace the files that are there.")};
};

/*
 * The map's --waypoints is a layer, but a level named file by file gives its waypoint file
 * with --waypoints FILE. Where the map is asked for and no other of the level's files is
 * named, --waypoints can only mean the layer; elsewhere it keeps its meaning.
 */
QStringList WaypointsAsLayer(QStringList arguments)
{
    // Looks for an option in both its spellings, "--info-map FILE" and "--info-map=FILE".
    auto given = [&](const QString &option) {
        return std::any_of(arguments.begin(), arguments.end(), [&](const QString &argument) {
            return argument == option || argument.startsWith(option + QLatin1Char('='));
        });
    };
    if (!arguments.contains(QStringLiteral("--map")) || given(QStringLiteral("--segment-map"))
        || given(QStringLiteral("--info-map")))
        return arguments;
    // Only the bare word changes: "--map --waypoints" asks for the markers, while
    // "--waypoints=w.raw" has a value and stays a file, even with --map. Left alone, the bare word
    // would take the next argument as its FILE, or fail to parse where it comes last.
    for (QString &argument : arguments)
        if (argument == QStringLiteral("--waypoints"))
            argument = QStringLiteral("--waypoint-markers");
    return arguments;
}

/* One command's arguments being parsed, and the help its usage errors end with. */
class TCommandParse {
public:
    // Builds a parser that knows just the options the entry's bits name, so that an option of
    // another command is an unknown one here. The entry is kept by reference, which holds because
    // Commands lasts as long as the program. Reading an option that was not added makes Qt print a
    // warning, so the methods below test the bits of Takes, or the command, before they ask.
    TCommandParse(const TCommandSpec &spec) : Spec(spec)
    {
        Parser.setApplicationDescription(QString::fromUtf8(spec.Description));
        Parser.addOption(Options.Help);
        if (spec.Takes & Force)
            Parser.addOption(Options.Force);
        // These are added in the order the help shows them. An option added here that has a
        // meaning only on the map belongs in the list in TakeRender too, which refuses it without
        // --map.
        if (spec.Takes & RenderOptions) {
            Parser.addOption(Options.Output);
            Parser.addOption(Options.Segment);
            Parser.addOption(Options.Overview);
            Parser.addOption(Options.Compare);
            for (const QCommandLineOption *option :
                 {&Options.Map, &Options.Scale, &Options.Centre, &Options.Size, &Options.Info,
                  &Options.WaypointMarkers, &Options.Grid, &Options.Reach, &Options.Find,
                  &Options.Plain})
                Parser.addOption(*option);
        }
        if (spec.Takes & FindOptions)
            Parser.addOption(Options.ChangedBase);
        if (spec.Takes & ReachOptions) {
            Parser.addOption(Options.Open);
            Parser.addOption(Options.Diagonal);
        }
        // Exactly one --json is added, the one whose words fit the command's output; commands with
        // no help text of their own for it, check and info, get the general one.
        if (spec.Takes & Json)
            Parser.addOption(spec.Command == TCliRequest::Find        ? Options.FindJson
                                 : spec.Command == TCliRequest::Diff  ? Options.DiffJson
                                 : spec.Command == TCliRequest::Reach ? Options.ReachJson
                                                                      : Options.Json);
        if (spec.Takes & Files) {
            Parser.addOption(Options.SegmentMap);
            Parser.addOption(Options.Waypoints);
            Parser.addOption(Options.InfoMap);
        }
        // This shapes the usage line and the help only. How many arguments there may be is checked
        // later, by LevelAndOneMore and TakeLevels.
        Parser.addPositionalArgument(QString::fromUtf8(spec.Positional),
                                     QString::fromUtf8(spec.PositionalText));
    }

    TCliRequest Run(const QStringList &arguments);

private:
    QString Help() const;
    // For mistakes in how the command is put together, where the whole help is of use; a single
    // mistyped value goes through BadValue instead.
    TCliRequest Wrong(const QString &problem) const { return Usage(problem, Help()); }
    /* An option's value that does not read: its line and where the help is, as grep says
     * it, rather than the whole help for one mistyped value. */
    std::optional<QString> BadValue(const QString &problem)
    {
        // Run reads this flag once the checks are over. The checks stop at the first problem, so a
        // flag that is set belongs to the problem being reported.
        ValueProblem = true;
        return problem;
    }
    /* How many of the level's files are named one by one; none where the command takes
     * none so. */
    int FilesGiven() const;
    /* Whether the arguments are the level and one more, the level's folder left out where
     * its files are named instead. */
    bool LevelAndOneMore(const QStringList &folders) const
    {
        // One named file is enough to expect a single argument; a set of one or two files is
        // refused later, by TakeLevels. So find takes "LEVEL QUERY", 2 arguments, or the three
        // file options and QUERY, 1. For import, which takes no files, the count is 0 and two
        // arguments are needed.
        return folders.size() == (FilesGiven() > 0 ? 1 : 2);
    }
    // The Take methods return the text of a problem, or nothing when their part of the arguments
    // holds, and put what they read into Request. The two that get folders by plain reference also
    // remove their own argument from it, so that only levels are left for TakeLevels.
    std::optional<QString> TakeExchangeFolder(QStringList &folders);
    std::optional<QString> TakeLevels(const QStringList &folders);
    std::optional<QString> TakeRender();
    std::optional<QString> TakeMap();
    std::optional<QString> TakeSegment();
    std::optional<QString> TakeFindQuery(QStringList &folders);
    std::optional<QString> TakeQuery(const QString &given, bool based, const QString &option);
    std::optional<QString> TakeCompare(const QCommandLineOption &option);
    std::optional<QString> TakeRules();
    std::optional<QString> TakeReach();

    const TCommandSpec &Spec;
    const TOptions Options;
    QCommandLineParser Parser;
    // Filled in step by step by the Take methods and moved out at the end of Run, so an object of
    // this class serves one Run.
    TCliRequest Request;
    bool ValueProblem = false;
};

QString TCommandParse::Help() const
{
    // Built from the options and the positional argument added in the constructor, so the help and
    // the parser cannot disagree on which options there are.
    QString text = Parser.helpText();
    // The usage line names the program as it was started; the command belongs in it.
    const qsizetype usage = text.indexOf(QStringLiteral("Usage: "));
    const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
    // The 7 is the length of "Usage: ". For a program started as ./x the line begins "Usage: ./x
    // [options]": with usage at 0 and options at 10, the 10 - 0 - 7 = 3 characters from 7 on are
    // replaced. Where either text is not found, its index is -1 and the help stays as Qt wrote it.
    if (usage >= 0 && options > usage)
        text.replace(usage + 7, options - usage - 7,
                     CliProgram + QLatin1Char(' ') + QString::fromUtf8(Spec.Name));
    if (Spec.Command == TCliRequest::Diff) // its own exit statuses are in its description
        return text;
    // A command that takes no files one by one has only the first line of the level's text.
    const QString levelText = Spec.Takes & Files
        ? QString::fromLatin1(LevelText)
        : QString::fromLatin1(LevelText).section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n');
    // Their own exit statuses, as grep's and as a lint tool's, are above.
    if (Spec.Command == TCliRequest::Find || Spec.Command == TCliRequest::Reach)
        return text + QLatin1Char('\n') + levelText;
    return text + QLatin1Char('\n') + levelText + QLatin1Char('\n') + QLatin1String(StatusText);
}

// Parses the arguments, then runs the checks in a fixed order, each only while no problem has been
// found, so the first one is the one reported. The order matters: arguments that are not levels
// come off the list before TakeLevels reads what remains, and TakeReach comes last because it
// looks at what TakeFindQuery and TakeRules stored.
TCliRequest TCommandParse::Run(const QStringList &arguments)
{
    Request.Command = Spec.Command;
    // The first two arguments are the program and the command. Qt's parser skips the first element
    // of the list it is given, so a program name is put back in front; without it the first real
    // argument would be lost.
    QStringList rest = arguments.mid(2);
    rest.prepend(CliProgram);
    // This must come before parsing, when a bare --waypoints has not yet taken the argument after
    // it for its FILE.
    if (Spec.Command == TCliRequest::Render)
        rest = WaypointsAsLayer(rest);
    // Qt's parse only reports whether it succeeded, where its process would print and end the
    // program itself; here the error becomes a request like any other.
    if (!Parser.parse(rest))
        return Wrong(Parser.errorText());
    // Asked before the other checks, so that "find --help" gives the help and does not complain of
    // a missing level.
    if (Parser.isSet(Options.Help))
        return Settled(CliOk, Help());

    QStringList folders = Parser.positionalArguments();
    std::optional<QString> problem;
    // The query is the last positional argument and must be off the list first, or TakeLevels
    // would count it as a second level.
    if (Spec.Takes & FindOptions) {
        if (std::optional<QString> query = TakeFindQuery(folders))
            return Settled(CliUsage, *query); // one line, without the help
        problem = TakeCompare(Options.ChangedBase);
    }
    // Before the levels: "--open sample" takes the level for the rule, and the rule is what
    // is wrong.
    if (!problem && (Spec.Takes & ReachOptions))
        problem = TakeRules();
    // As with the query, export's and import's other folder leaves the list before the levels are
    // read.
    if (!problem && (Spec.Takes & Force))
        problem = TakeExchangeFolder(folders);
    if (!problem)
        problem = TakeLevels(folders);
    if (!problem && (Spec.Takes & RenderOptions))
        problem = TakeRender();
    // For reach itself this finds nothing to refuse, as its rules are always in use; it is find
    // and render that may be given rules they have no use for.
    if (!problem && (Spec.Takes & ReachOptions))
        problem = TakeReach();
    // One line and a pointer to the help. The three texts are filled in by a single arg, so a % in
    // the mistyped value, quoted in the problem, cannot be taken for a place to fill.
    if (problem && ValueProblem)
        return Settled(CliUsage,
                       QStringLiteral("%1: %2\nTry '%1 %3 --help' for more "
                                      "information.\n")
                           .arg(CliProgram, *problem, QString::fromUtf8(Spec.Name)));
    if (problem)
        return Wrong(*problem);
    // The bit is tested first because export, import and render have no --json in their parsers.
    Request.Json = (Spec.Takes & Json) && Parser.isSet(Options.Json);
    // A member is not moved by a plain return, so without the move the whole request would be
    // copied.
    return std::move(Request);
}

// From 0 to 3. It counts options, not values: --segment-map given twice is still 1. Diff and
// import, whose parsers lack these options, stop at the first test.
int TCommandParse::FilesGiven() const
{
    if (!(Spec.Takes & Files))
        return 0;
    return int(Parser.isSet(Options.SegmentMap)) + int(Parser.isSet(Options.Waypoints))
        + int(Parser.isSet(Options.InfoMap));
}

/* find's query, its last argument: what is wrong with it is said in one line. */
std::optional<QString> TCommandParse::TakeFindQuery(QStringList &folders)
{
    // Here the text is the whole usage error with the help, since the shape of the command is
    // wrong; a query that is malformed gets the single line below. Run settles both with CliUsage.
    if (!LevelAndOneMore(folders))
        return Wrong(QStringLiteral("find takes LEVEL QUERY: a level's folder and a query such "
                                    "as \"set > 0\"."))
            .Text;
    // Taking the query off leaves the level's folder, or nothing where its files are named. The
    // empty option name tells TakeQuery that the query is find's own.
    if (std::optional<QString> problem =
            TakeQuery(folders.takeLast(), Parser.isSet(Options.ChangedBase), QString()))
        return QStringLiteral("%1: %2\n").arg(CliProgram, *problem);
    return std::nullopt;
}

/*
 * A query, find's own or that of the option named, parsed at once so that a malformed one
 * is said before any level is read; based where a base is given, which changed needs.
 * find says a malformed query as grep says a pattern, the parser's words last; an option's
 * query is a value like any other, its problem a sentence.
 */
std::optional<QString> TCommandParse::TakeQuery(const QString &given, bool based,
                                                const QString &option)
{
    const std::string text = SystemPath(given);
    try {
        // The parsed query is dropped and only its text is kept; TakeReach and RenderMap parse
        // that text again. Being accepted here is what lets them do so without handling
        // EQueryError themselves.
        if (TQuery(text).Names(TQuantity::Changed) && !based)
            return QStringLiteral("the query%1 names changed, which needs a base: give --compare "
                                  "BASE.")
                .arg(option.isEmpty() ? QString() : QStringLiteral(" of ") + option);
    } catch (const EQueryError &e) {
        // For find this gives: query "QUERY": and the parser's words. For the map's option the
        // same is led by "--find: " and closed with a full stop.
        const QString said =
            QStringLiteral("query %1: %2").arg(QuotedQuery(text), QString::fromStdString(e.what()));
        return option.isEmpty() ? said : option + QStringLiteral(": ") + said + QLatin1Char('.');
    }
    Request.Query = text;
    return std::nullopt;
}

/* The base of --compare, given once. */
std::optional<QString> TCommandParse::TakeCompare(const QCommandLineOption &option)
{
    // All the values are read, as Qt's single-value call would quietly give the last of several
    // bases.
    const QStringList bases = Parser.values(option);
    if (bases.size() > 1)
        return QStringLiteral("--compare takes one base; it was given %1 times.").arg(bases.size());
    // Without --compare the request's Compare stays empty, which is how TakeMap knows that there
    // is no base. An empty value, as in "--compare=", is refused rather than looked up as a
    // folder.
    if (!bases.isEmpty()) {
        if (bases.first().isEmpty())
            return QStringLiteral("an empty path names no level.");
        Request.Compare = TCliLevel{bases.first(), LevelPathsInFolder(SystemPath(bases.first()))};
    }
    return std::nullopt;
}

/* The folder of the pictures: export's last argument, import's first. */
std::optional<QString> TCommandParse::TakeExchangeFolder(QStringList &folders)
{
    const bool exporting = Spec.Command == TCliRequest::Export;
    // The message comes from the table: "import takes DIR LEVEL."
    if (!LevelAndOneMore(folders))
        return QStringLiteral("%1 takes %2.")
            .arg(QString::fromUtf8(Spec.Name), QString::fromUtf8(Spec.Positional));
    // What stays in the list is the level. For export with its three files named, DIR is the only
    // argument, so taking the last one is right in both forms.
    const QString dir = exporting ? folders.takeLast() : folders.takeFirst();
    if (dir.isEmpty())
        return QStringLiteral("an empty path names no folder.");
    Request.Folder = SystemPath(dir);
    Request.Force = Parser.isSet(Options.Force);
    return std::nullopt;
}

std::optional<QString> TCommandParse::TakeLevels(const QStringList &folders)
{
    QStringList files; // the level's files given one by one, where the command takes them
    // Every value of a repeated option is collected, so that an empty path is refused even where a
    // later value would replace it.
    if (Spec.Takes & Files)
        files = Parser.values(Options.SegmentMap) + Parser.values(Options.Waypoints)
            + Parser.values(Options.InfoMap);
    const int given = FilesGiven();
    for (const QString &path : folders + files)
        if (path.isEmpty())
            return QStringLiteral("an empty path names no level.");
    // A query or an exchange folder is off the list by now, so anything still in it is a level's
    // folder.
    if (given > 0 && !folders.isEmpty())
        return QStringLiteral("give folders or the three files, not both.");
    if (given > 0 && given < 3)
        return QStringLiteral("a level named file by file needs all three: --segment-map, "
                              "--waypoints and --info-map.");
    // A level given this way has no folder to be called by, so it goes by the path of its segment
    // map. The three paths are in the order segment map, waypoints, info map. Where an option is
    // repeated, the last value counts.
    if (given == 3)
        Request.Levels.push_back({Parser.value(Options.SegmentMap),
                                  {SystemPath(Parser.value(Options.SegmentMap)),
                                   SystemPath(Parser.value(Options.Waypoints)),
                                   SystemPath(Parser.value(Options.InfoMap))},
                                  false});
    // Folders keep the order they were typed in; for diff this makes the first the base and the
    // second the level.
    for (const QString &folder : folders)
        Request.Levels.push_back({folder, LevelPathsInFolder(SystemPath(folder))});
    // Reached with an empty list when neither a folder nor a file was named.
    if (Request.Levels.empty())
        return QStringLiteral("no level given.");
    // Diff needs exactly two levels and check takes one or more; each other command works on one.
    // Diff counts here because its arguments are both levels and neither is taken off the list
    // beforehand.
    if (Spec.Command == TCliRequest::Diff) {
        if (Request.Levels.size() != 2)
            return QStringLiteral("diff takes two level folders, the base and the level.");
    } else if (Spec.Command != TCliRequest::Check && Request.Levels.size() > 1) {
        return QStringLiteral("%1 takes one level; %2 were given.")
            .arg(QString::fromUtf8(Spec.Name))
            .arg(Request.Levels.size());
    }
    return std::nullopt;
}

std::optional<QString> TCommandParse::TakeRender()
{
    Request.Output = Parser.value(Options.Output);
    // True both when -o is missing and when its value is empty.
    if (Request.Output.isEmpty())
        return QStringLiteral("render needs -o FILE.png.");
    Request.Overview = Parser.isSet(Options.Overview);
    // The base serves the window, the overview and the map alike, so it is read before the ways
    // part; TakeMap also relies on it to judge a --find query that names changed.
    if (std::optional<QString> problem = TakeCompare(Options.Compare))
        return problem;
    if (Parser.isSet(Options.Map))
        return TakeMap();
    // Without --map these would have no effect, so they are refused by name. --segment and
    // --compare are not listed, as they have a meaning outside the map, and --open and --diagonal
    // are left to TakeReach.
    for (const QCommandLineOption *option :
         {&Options.Scale, &Options.Centre, &Options.Size, &Options.Info, &Options.WaypointMarkers,
          &Options.Grid, &Options.Reach, &Options.Find, &Options.Plain})
        if (Parser.isSet(*option))
            return QStringLiteral("--%1 is an option of the map: it needs --map.")
                .arg(option->names().constLast());
    // The two are equal when both are given or neither is, and each of these is wrong: the picture
    // is of one segment or of the overview.
    if (Request.Overview == Parser.isSet(Options.Segment))
        return QStringLiteral("render needs one of --segment X,Y, --overview and --map.");
    return TakeSegment();
}

/* reach's rules: which cells are open, and whether moves go across corners. */
std::optional<QString> TCommandParse::TakeRules()
{
    const QStringList open = Parser.values(Options.Open);
    if (open.size() > 1)
        return QStringLiteral("--open is given %1 times; it takes one value.").arg(open.size());
    // No --open at all is accepted; "--open=" gives one empty value, which is neither word and is
    // refused. Case matters, so "Set" is refused too.
    if (!open.isEmpty() && open.first() != QStringLiteral("set")
        && open.first() != QStringLiteral("clear"))
        return BadValue(QStringLiteral("--open takes set or clear; \"%1\" is not that.")
                            .arg(PathFromSystem(ShownBytes(SystemPath(open.first())))));
    // OpenSet is false where --open is left out, which makes clear the default.
    Request.Walking.OpenSet = !open.isEmpty() && open.first() == QStringLiteral("set");
    Request.Walking.Diagonal = Parser.isSet(Options.Diagonal);
    return std::nullopt;
}

/* Whether the command's other arguments ask for what the rules decide. */
std::optional<QString> TCommandParse::TakeReach()
{
    // Read from the parser again, because Request.Walking cannot tell "--open clear" from no
    // --open: both leave OpenSet false, yet the first is still a rule that was given and has to
    // have a use.
    const QStringList open = Parser.values(Options.Open);
    // find takes reach's rules only for a query that asks what they decide.
    if (Spec.Command == TCliRequest::Find && (!open.isEmpty() || Request.Walking.Diagonal)
        && !TQuery(Request.Query).NamesReach())
        return QStringLiteral("--open and --diagonal are the rules of blocked, apart and "
                              "unreached; the query names none of them.");
    // The option itself is asked for, not Request.ReachLayer: --plain turns that off, and "--map
    // --reach --open set --plain" is still accepted.
    if (Spec.Command == TCliRequest::Render && (!open.isEmpty() || Request.Walking.Diagonal)
        && !Parser.isSet(Options.Reach))
        return QStringLiteral("--open and --diagonal are the rules of the map's --reach: they "
                              "need --map --reach.");
    return std::nullopt;
}

/* --segment X,Y, where given: the window's segment, or the one the map outlines. */
std::optional<QString> TCommandParse::TakeSegment()
{
    // X and Y then stay empty, which RenderMap reads as no segment to outline.
    if (!Parser.isSet(Options.Segment))
        return std::nullopt;
    const QString value = Parser.value(Options.Segment);
    const std::optional<TSegmentPos> at = ParseSegmentPos(value);
    if (!at)
        return BadValue(SegmentUsageText(value));
    // No level has been read yet, so whether the segment lies inside it is not known here; for the
    // map, RenderMap checks that against the level's size.
    Request.X = at->X;
    Request.Y = at->Y;
    return std::nullopt;
}

/* render --map: the view and its layers. */
std::optional<QString> TCommandParse::TakeMap()
{
    // --segment is no conflict here, since on the map it marks a segment where in the window it
    // chooses one.
    if (Request.Overview)
        return QStringLiteral("give --map or --overview, not both.");
    Request.Map = true;
    // Options with a value must come once, or the parser would use the last and drop the rest
    // unseen. Flags such as --grid may be repeated without harm, as they are only on or off.
    for (const QCommandLineOption *option :
         {&Options.Scale, &Options.Centre, &Options.Size, &Options.Segment, &Options.Find})
        if (Parser.values(*option).size() > 1)
            return QStringLiteral("--%1 is given %2 times; it takes one value.")
                .arg(option->names().constLast())
                .arg(Parser.values(*option).size());
    // The scale is kept as an exponent of two, so 16 is 4, 1 is 0 and 1/8 is -3. Left empty, it
    // makes RenderMap choose the scale that fits the picture's size. RenderMap may still refuse a
    // scale that reads well here, when it is too small for the level.
    if (Parser.isSet(Options.Scale)) {
        const QString value = Parser.value(Options.Scale);
        Request.Exponent = Views::ParseMapScale(value.trimmed().toStdString());
        if (!Request.Exponent)
            return BadValue(QStringLiteral("--scale takes a power of two from 16 down to 1/4096, "
                                           "such as 4, 1 or 1/8; \"%1\" is not that.")
                                .arg(value));
    }
    // The centre is a cell, not a segment, and may be negative. Where it is not given, RenderMap
    // takes the middle of the level.
    if (Parser.isSet(Options.Centre)) {
        const QString value = Parser.value(Options.Centre);
        Request.Centre = ParseCentre(value);
        if (!Request.Centre)
            return BadValue(QStringLiteral("--centre takes X,Y, two whole numbers such as "
                                           "2048,-16; \"%1\" is not that.")
                                .arg(value));
    }
    // The pair is read by the parser for segment positions, which have the same form of two
    // numbers and a comma. "0,768" reads as a position but is no size, hence the tests for 0. The
    // upper limit is tested before the values are narrowed to int below. Without --size, Width and
    // Height keep the request's defaults.
    if (Parser.isSet(Options.Size)) {
        const QString value = Parser.value(Options.Size);
        const std::optional<TSegmentPos> size = ParseSegmentPos(value);
        if (!size || size->X == 0 || size->Y == 0 || size->X > MapViewLimit
            || size->Y > MapViewLimit)
            return BadValue(QStringLiteral("--size takes W,H, each from 1 to %1 pixels, such as "
                                           "1024,768; \"%2\" is not that.")
                                .arg(MapViewLimit)
                                .arg(value));
        Request.Width = int(size->X);
        Request.Height = int(size->Y);
    }
    if (std::optional<QString> problem = TakeSegment())
        return problem;
    // The query is checked even with --plain, though RenderMap then does not search. Its problem
    // is that of an option's value, so it gets the short message and not the whole help.
    if (Parser.isSet(Options.Find))
        if (std::optional<QString> problem = TakeQuery(
                Parser.value(Options.Find), Request.Compare.has_value(), QStringLiteral("--find")))
            return BadValue(*problem);
    // Plain wins over the layers, wherever it stands among the arguments. InfoLayer is not held
    // back by it, because --info chooses which base picture is drawn. The segment, the base and
    // the query stay in the request, and RenderMap passes over them when Plain is set.
    Request.Plain = Parser.isSet(Options.Plain);
    Request.InfoLayer = Parser.isSet(Options.Info);
    Request.WaypointLayer = !Request.Plain && Parser.isSet(Options.WaypointMarkers);
    Request.Grid = !Request.Plain && Parser.isSet(Options.Grid);
    Request.ReachLayer = !Request.Plain && Parser.isSet(Options.Reach);
    return std::nullopt;
}

} // namespace

TCliRequest ParseCli(const QStringList &arguments)
{
    // The first argument is the program itself, so fewer than two means that nothing was typed
    // after it.
    if (arguments.size() < 2)
        return Usage(QStringLiteral("no command given."), ProgramHelp());
    const QString first = arguments[1];
    // These are the program's own only in first place: "check --help" goes on to the parser of
    // check and gives that command's help.
    if (first == QStringLiteral("-h") || first == QStringLiteral("--help")
        || first == QStringLiteral("help"))
        return Settled(CliOk, ProgramHelp());
    // The commands' parsers do not know this option, so after a command's name it is an error.
    if (first == QStringLiteral("-v") || first == QStringLiteral("--version"))
        return Settled(CliOk,
                       QStringLiteral("corvane-cli %1\n").arg(QLatin1String(CORVANE_VERSION)));
    // Names must match exactly, case included. The parse object lives for this one call, and what
    // it returns is its finished or settled request.
    for (const TCommandSpec &spec : Commands)
        if (first == QLatin1String(spec.Name))
            return TCommandParse(spec).Run(arguments);
    return Usage(QStringLiteral("unknown command '%1'.").arg(first), ProgramHelp());
}

// Runs a request that ParseCli left to be run and returns the command's exit status. The table
// links the two steps: parsing stored the entry's Command in the request, and here it leads back
// to the entry's function.
int RunCommand(const TCliRequest &request)
{
    for (const TCommandSpec &spec : Commands)
        if (spec.Command == request.Command)
            return spec.Run(request);
    return CliUsage; // no command: parsing settles that run itself
}
