#include "Cli.h"

#include "CommandLine.h"
#include "Compare.h"
#include "Console.h"
#include "Files.h"
#include "Main.h"
#include "OutputFile.h"
#include "Overview.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <exception>

namespace {

const QString Program = QStringLiteral("corvane-cli");

/* A write to a full disk or a closed pipe is a failure like any other, with a message. */
int Finish(std::FILE *out, int status)
{
    if (out == stdout)
        return FinishStandardOutput("corvane-cli") ? status : int(CliFailed);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(stderr, "corvane-cli: cannot write the output: %s\n", std::strerror(errno));
        return CliFailed;
    }
    return status;
}

QString JsonLine(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
        + QLatin1Char('\n');
}

const char *const LevelText =
    "A LEVEL is a folder holding Infantry1Level0Map.raw, Infantry.raw and InfantryInfo.raw.\n"
    "Instead of a folder, one level may be named file by file with\n"
    "--segment-map FILE --waypoints FILE --info-map FILE.\n";

const char *const StatusText =
    "Exit status: 0 when all is well, 1 when a level does not load or the output cannot\n"
    "be written, 2 for a usage error.\n";

QString ProgramHelp()
{
    return QStringLiteral(
               "Usage: corvane-cli check|info|diff|render|export|import [options] LEVEL...\n"
               "Checks, describes and renders levels without a display.\n\n"
               "Commands:\n"
               "  check [--json] LEVEL...   load each level as the viewer does and say whether it "
               "is whole\n"
               "  info [--json] LEVEL       what a level holds: sizes, record tags, cells, "
               "waypoints\n"
               "  diff [--json] BASE LEVEL  what changed from BASE to LEVEL, segment by segment\n"
               "  render LEVEL -o FILE.png (--segment X,Y | --overview) [--compare BASE]\n"
               "                            a picture of the viewer at a segment, or of the "
               "overview\n"
               "  export [--force] LEVEL DIR  the level as two pictures and a table, to edit\n"
               "  import [--force] DIR LEVEL  those pictures and table as the level's files\n\n"
               "Options:\n"
               "  -h, --help                this help; COMMAND --help for a command's own\n"
               "  -v, --version             the version\n\n")
        + QLatin1String(LevelText) + QLatin1Char('\n') + QLatin1String(StatusText);
}

TCliRequest Settled(int status, const QString &text)
{
    TCliRequest request;
    request.Status = status;
    request.Text = text;
    return request;
}

TCliRequest Usage(const QString &problem, const QString &usage)
{
    return Settled(CliUsage, QStringLiteral("corvane-cli: %1\n\n%2").arg(problem, usage));
}

/* The failing file, its path and the loader's message, for a level that did not load. */
struct TFailure {
    TLevelFile File;
    QString Path;
    QString Message;
    std::optional<std::uint32_t> Segments;
    bool NoFolder = false; // the level's folder itself is missing or no folder
};

std::optional<TFailure> Load(TMapStore &store, const TCliLevel &level, const TLoadSink &sink = {})
{
    if (level.InFolder) {
        // A folder that is not there says so once, with the system's reason, instead of
        // failing at its first file.
        const QString problem = FolderProblem(SystemPath(level.Name));
        if (!problem.isEmpty())
            return TFailure{TLevelFile::SegmentMap, level.Name, problem, std::nullopt, true};
    }
    try {
        LoadLevel(store, level.Paths, sink);
    } catch (const ELevelError &e) {
        TFailure failure{e.File, PathFromSystem(PathOf(level.Paths, e.File)),
                         PathFromSystem(e.what()), std::nullopt};
        if (e.CountRead)
            failure.Segments = store.SegmentCount;
        return failure;
    }
    return std::nullopt;
}

QString FailureLine(const TCliLevel &level, const TFailure &failure)
{
    if (failure.NoFolder)
        return QStringLiteral("%1: %2\n").arg(level.Name, failure.Message);
    return QStringLiteral("%1: %2 %3: %4\n")
        .arg(level.Name, QLatin1String(LevelFileName(failure.File)), failure.Path, failure.Message);
}

/* The same on standard error, under the program's name, the base said as the base. */
QString Problem(const TCliLevel &level, const TFailure &failure, bool base = false)
{
    return Program + QStringLiteral(": ") + (base ? QStringLiteral("base ") : QString())
        + FailureLine(level, failure);
}

QJsonObject FailureJson(const TCliLevel &level, const TFailure &failure)
{
    QJsonObject object{{QStringLiteral("level"), level.Name},
                       {QStringLiteral("ok"), false},
                       {QStringLiteral("path"), failure.Path},
                       {QStringLiteral("message"), failure.Message}};
    if (!failure.NoFolder)
        object.insert(QStringLiteral("file"), QLatin1String(LevelFileName(failure.File)));
    if (failure.Segments)
        object.insert(QStringLiteral("segments"), double(*failure.Segments));
    return object;
}

QString Report(const TCliRequest &request, const TCliLevel &level, const TFailure &failure)
{
    return request.Json ? JsonLine(FailureJson(level, failure)) : FailureLine(level, failure);
}

qint64 FileBytes(const std::string &path)
{
    const TFileInfo info = Inspect(path);
    return info.Exists() ? qint64(info.Size) : 0;
}

} // namespace

QString FolderProblem(const std::string &folder)
{
    const TFileInfo info = Inspect(folder);
    const int error = !info.Exists() ? info.Error : info.Kind != TFileInfo::Folder ? ENOTDIR : 0;
    return error != 0 ? QString::fromLocal8Bit(ErrorText(error).c_str()) : QString();
}

std::optional<QString> LoadOrSay(TMapStore &store, const TCliLevel &level, bool base)
{
    if (const std::optional<TFailure> failure = Load(store, level))
        return Problem(level, *failure, base);
    return std::nullopt;
}

TCliRequest ParseCli(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return Usage(QStringLiteral("no command given."), ProgramHelp());
    const QString first = arguments[1];
    if (first == QStringLiteral("-h") || first == QStringLiteral("--help")
        || first == QStringLiteral("help"))
        return Settled(CliOk, ProgramHelp());
    if (first == QStringLiteral("-v") || first == QStringLiteral("--version"))
        return Settled(CliOk,
                       QStringLiteral("corvane-cli %1\n").arg(QLatin1String(CORVANE_VERSION)));

    TCliRequest request;
    QString description, positional;
    if (first == QStringLiteral("check")) {
        request.Command = TCliRequest::Check;
        description = QStringLiteral("Loads each level with the viewer's loaders, in the viewer's "
                                     "order, and says whether it is whole:\none line (or, with "
                                     "--json, one JSON object) per level on standard output.");
        positional = QStringLiteral("LEVEL...");
    } else if (first == QStringLiteral("info")) {
        request.Command = TCliRequest::Info;
        description = QStringLiteral("Loads one level and says what it holds: the files' sizes, "
                                     "their records by tag,\nthe set cells, the segments with each "
                                     "waypoint, the info cells of each value.");
        positional = QStringLiteral("LEVEL");
    } else if (first == QStringLiteral("diff")) {
        request.Command = TCliRequest::Diff;
        description = QStringLiteral(
            "Loads two versions of a level and says what changed from BASE to LEVEL: one line "
            "(or, with\n--json, one JSON object) per changed segment, top row first, then a "
            "summary.\nExit status: 0 the same, 1 different, 2 a level that does not load or a "
            "usage error.");
        positional = QStringLiteral("BASE LEVEL");
    } else if (first == QStringLiteral("render")) {
        request.Command = TCliRequest::Render;
        description = QStringLiteral("Writes a PNG: the viewer's window as it shows segment X,Y "
                                     "after a load (--segment),\nor the overview of the whole "
                                     "level (--overview). Needs no display.");
        positional = QStringLiteral("LEVEL");
    } else if (first == QStringLiteral("export")) {
        request.Command = TCliRequest::Export;
        description = QStringLiteral(
            "Writes the level into DIR (made if missing) as segment-map.png (64n x 64n pixels, "
            "1-bit grey:\nwhite a set cell), info-map.png (32n x 32n, 2-bit indexed: red, lime, "
            "blue, white for 0 to 3)\nand waypoints.csv (x, y and the 16 bytes of each segment, "
            "in the files' order); the level's\ntop row is at the top. Files there are replaced "
            "only with --force.");
        positional = QStringLiteral("LEVEL DIR");
    } else if (first == QStringLiteral("import")) {
        request.Command = TCliRequest::Import;
        description = QStringLiteral(
            "Reads segment-map.png, info-map.png and waypoints.csv from DIR, as export writes "
            "them, and writes\nthe level's three files into the folder LEVEL (made if missing), "
            "all three or none. Pictures are\nread by colour, whatever an editor saved them as: "
            "every segment map pixel must be exactly black\nor white, every info map pixel "
            "exactly red, lime, blue or white, fully opaque. An existing level\nis replaced "
            "only with --force.");
        positional = QStringLiteral("DIR LEVEL");
    } else {
        return Usage(QStringLiteral("unknown command '%1'.").arg(first), ProgramHelp());
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("This command's help."));
    const QCommandLineOption segmentMap(QStringLiteral("segment-map"),
                                        QStringLiteral("The level's segment map."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption waypoints(QStringLiteral("waypoints"),
                                       QStringLiteral("The level's waypoint file."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption infoMap(QStringLiteral("info-map"),
                                     QStringLiteral("The level's info map."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("JSON on standard output, one object per level "
                                                 "and line."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The PNG file to write."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption segment(QStringLiteral("segment"),
                                     QStringLiteral("The window at segment X,Y (x from the left, y "
                                                    "from the bottom)."),
                                     QStringLiteral("X,Y"));
    const QCommandLineOption compare(QStringLiteral("compare"),
                                     QStringLiteral("Show the changes since the level in FOLDER, "
                                                    "as the viewer shows them."),
                                     QStringLiteral("FOLDER"));
    const QCommandLineOption overview(QStringLiteral("overview"),
                                      QStringLiteral("The overview of the whole level."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace the files that are there."));
    const bool exchange =
        request.Command == TCliRequest::Export || request.Command == TCliRequest::Import;
    parser.addOption(help);
    if (exchange) {
        parser.addOption(force);
    } else if (request.Command == TCliRequest::Render) {
        parser.addOption(output);
        parser.addOption(segment);
        parser.addOption(overview);
        parser.addOption(compare);
    } else {
        parser.addOption(json);
    }
    const bool diff = request.Command == TCliRequest::Diff;
    // Two levels are two folders; the level import writes is its folder.
    if (!diff && request.Command != TCliRequest::Import) {
        parser.addOption(segmentMap);
        parser.addOption(waypoints);
        parser.addOption(infoMap);
    }
    parser.addPositionalArgument(
        positional,
        diff ? QStringLiteral("The two levels' folders.")
            : request.Command == TCliRequest::Export
            ? QStringLiteral("A level's folder, and the folder the pictures and table go to.")
            : request.Command == TCliRequest::Import
            ? QStringLiteral("The folder of the pictures and table, and the level's folder.")
            : QStringLiteral("A level's folder."));

    auto commandHelp = [&] {
        QString text = parser.helpText();
        // The usage line names the program as it was started; the command belongs in it.
        const qsizetype usage = text.indexOf(QStringLiteral("Usage: "));
        const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
        if (usage >= 0 && options > usage)
            text.replace(usage + 7, options - usage - 7, Program + QLatin1Char(' ') + first);
        if (diff) // its own exit statuses are in its description
            return text;
        // import writes a level, always into a folder: it takes no files one by one.
        const QString levelText = request.Command == TCliRequest::Import
            ? QString::fromLatin1(LevelText).section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n')
            : QString::fromLatin1(LevelText);
        return text + QLatin1Char('\n') + levelText + QLatin1Char('\n') + QLatin1String(StatusText);
    };

    QStringList rest = arguments.mid(2);
    rest.prepend(Program);
    if (!parser.parse(rest))
        return Usage(parser.errorText(), commandHelp());
    if (parser.isSet(help))
        return Settled(CliOk, commandHelp());

    QStringList folders = parser.positionalArguments();
    if (exchange) {
        // The folder of the pictures: export's last argument, import's first.
        const bool exporting = request.Command == TCliRequest::Export;
        const bool named = exporting
            && (parser.isSet(segmentMap) || parser.isSet(waypoints) || parser.isSet(infoMap));
        if (folders.size() != (named ? 1 : 2))
            return Usage(QStringLiteral("%1 takes %2.").arg(first, positional), commandHelp());
        const QString dir = exporting ? folders.takeLast() : folders.takeFirst();
        if (dir.isEmpty())
            return Usage(QStringLiteral("an empty path names no folder."), commandHelp());
        request.Folder = SystemPath(dir);
        request.Force = parser.isSet(force);
    }
    QStringList named; // the files given one by one, where the command takes them
    const bool byFiles =
        request.Command != TCliRequest::Diff && request.Command != TCliRequest::Import;
    if (byFiles)
        named = parser.values(segmentMap) + parser.values(waypoints) + parser.values(infoMap);
    const int files = !byFiles
        ? 0
        : int(parser.isSet(segmentMap)) + int(parser.isSet(waypoints)) + int(parser.isSet(infoMap));
    for (const QString &path : folders + named)
        if (path.isEmpty())
            return Usage(QStringLiteral("an empty path names no level."), commandHelp());
    if (files > 0 && !folders.isEmpty())
        return Usage(QStringLiteral("give folders or the three files, not both."), commandHelp());
    if (files > 0 && files < 3)
        return Usage(QStringLiteral("a level named file by file needs all three: --segment-map, "
                                    "--waypoints and --info-map."),
                     commandHelp());
    if (files == 3)
        request.Levels.push_back(
            {parser.value(segmentMap),
             {SystemPath(parser.value(segmentMap)), SystemPath(parser.value(waypoints)),
              SystemPath(parser.value(infoMap))},
             false});
    for (const QString &folder : folders)
        request.Levels.push_back({folder, LevelPathsInFolder(SystemPath(folder))});
    if (request.Levels.empty())
        return Usage(QStringLiteral("no level given."), commandHelp());
    if (request.Command == TCliRequest::Diff) {
        if (request.Levels.size() != 2)
            return Usage(QStringLiteral("diff takes two level folders, the base and the level."),
                         commandHelp());
    } else if (request.Command != TCliRequest::Check && request.Levels.size() > 1)
        return Usage(QStringLiteral("%1 takes one level; %2 were given.")
                         .arg(first)
                         .arg(request.Levels.size()),
                     commandHelp());

    if (request.Command == TCliRequest::Render) {
        request.Output = parser.value(output);
        if (request.Output.isEmpty())
            return Usage(QStringLiteral("render needs -o FILE.png."), commandHelp());
        request.Overview = parser.isSet(overview);
        if (parser.values(compare).size() > 1)
            return Usage(QStringLiteral("--compare takes one base; it was given %1 times.")
                             .arg(parser.values(compare).size()),
                         commandHelp());
        if (parser.isSet(compare)) {
            const QString base = parser.value(compare);
            if (base.isEmpty())
                return Usage(QStringLiteral("an empty path names no level."), commandHelp());
            request.Compare = TCliLevel{base, LevelPathsInFolder(SystemPath(base))};
        }
        if (request.Overview == parser.isSet(segment))
            return Usage(QStringLiteral("render needs one of --segment X,Y and --overview."),
                         commandHelp());
        if (!request.Overview) {
            const std::optional<TSegmentPos> at = ParseSegmentPos(parser.value(segment));
            if (!at)
                return Usage(SegmentUsageText(parser.value(segment)), commandHelp());
            request.X = at->X;
            request.Y = at->Y;
        }
    } else if (!exchange) {
        request.Json = parser.isSet(json);
    }
    return request;
}

int RunCheck(const TCliRequest &request, std::FILE *out)
{
    int status = CliOk;
    for (const TCliLevel &level : request.Levels) {
        TMapStore store;
        if (const std::optional<TFailure> failure = Load(store, level)) {
            Print(out, Report(request, level, *failure));
            status = CliFailed;
        } else if (request.Json) {
            Print(out,
                  JsonLine({{QStringLiteral("level"), level.Name},
                            {QStringLiteral("ok"), true},
                            {QStringLiteral("segments"), double(store.SegmentCount)}}));
        } else {
            Print(out,
                  QStringLiteral("%1: ok, %2\n")
                      .arg(level.Name, QString::fromStdString(LevelSizeText(store.SegmentCount))));
        }
    }
    return Finish(out, status);
}

int RunInfo(const TCliRequest &request, std::FILE *out)
{
    const TCliLevel &level = request.Levels.front();
    TMapStore store;
    if (const std::optional<TFailure> failure = Load(store, level)) {
        Print(out, Report(request, level, *failure));
        return Finish(out, CliFailed);
    }
    const TLevelPaths &paths = level.Paths;
    const TTagCounts segmentTags = CountRecordTags(paths.SegmentMap, TLevelFile::SegmentMap);
    const TTagCounts infoTags = CountRecordTags(paths.InfoMap, TLevelFile::InfoMap);
    const TLevelCounts counts = CountLevel(store);
    const std::uint32_t n = store.SegmentCount;

    if (request.Json) {
        auto file = [](const std::string &path) {
            return QJsonObject{{QStringLiteral("path"), PathFromSystem(path)},
                               {QStringLiteral("bytes"), double(FileBytes(path))}};
        };
        auto tags = [](QJsonObject object, const TTagCounts &t) {
            object.insert(QStringLiteral("clear"), double(t.Clear));
            object.insert(QStringLiteral("set"), double(t.Set));
            object.insert(QStringLiteral("payload"), double(t.Payload));
            return object;
        };
        auto array = [](const std::array<std::uint64_t, 4> &values) {
            QJsonArray a;
            for (const std::uint64_t v : values)
                a.append(double(v));
            return a;
        };
        QJsonObject segmentMap = tags(file(paths.SegmentMap), segmentTags);
        segmentMap.insert(QStringLiteral("set_cells"), double(counts.SetCells));
        QJsonObject waypoints = file(paths.Waypoints);
        waypoints.insert(QStringLiteral("present"), array(counts.Present));
        QJsonObject infoMap = tags(file(paths.InfoMap), infoTags);
        infoMap.insert(QStringLiteral("values"), array(counts.Values));
        Print(out,
              JsonLine({{QStringLiteral("level"), level.Name},
                        {QStringLiteral("segments"), double(n)},
                        {QStringLiteral("segment_map"), segmentMap},
                        {QStringLiteral("waypoints"), waypoints},
                        {QStringLiteral("info_map"), infoMap}}));
        return Finish(out, CliOk);
    }

    auto tagText = [](const TTagCounts &t) {
        return QStringLiteral("records: %1 clear (tag 0), %2 set (tag 1), %3 with a payload")
            .arg(t.Clear)
            .arg(t.Set)
            .arg(t.Payload);
    };
    QString text = QStringLiteral("level: %1\nsize: %2\n")
                       .arg(level.Name, QString::fromStdString(LevelSizeText(n)));
    text += QStringLiteral("segment map: %1, %2 bytes\n  %3\n  set cells: %4 of %5\n")
                .arg(PathFromSystem(paths.SegmentMap))
                .arg(FileBytes(paths.SegmentMap))
                .arg(tagText(segmentTags))
                .arg(counts.SetCells)
                .arg(std::uint64_t(n) * n * 4096);
    text += QStringLiteral("waypoints: %1, %2 bytes\n  segments with waypoint 1, 2, 3, 4: %3, %4, "
                           "%5, %6\n")
                .arg(PathFromSystem(paths.Waypoints))
                .arg(FileBytes(paths.Waypoints))
                .arg(counts.Present[0])
                .arg(counts.Present[1])
                .arg(counts.Present[2])
                .arg(counts.Present[3]);
    text += QStringLiteral("info map: %1, %2 bytes\n  %3\n  cells of value 00, 01, 10, 11: %4, %5, "
                           "%6, %7\n")
                .arg(PathFromSystem(paths.InfoMap))
                .arg(FileBytes(paths.InfoMap))
                .arg(tagText(infoTags))
                .arg(counts.Values[0])
                .arg(counts.Values[1])
                .arg(counts.Values[2])
                .arg(counts.Values[3]);
    Print(out, text);
    return Finish(out, CliOk);
}

int RunDiff(const TCliRequest &request, std::FILE *out)
{
    // The level is compared as its files are read, against the base: it needs no store.
    TMapStore base, level;
    TLevelComparer comparer(base, level);
    for (int i = 0; i < 2; ++i)
        if (const std::optional<TFailure> failure = i == 0
                ? Load(base, request.Levels[0])
                : Load(level, request.Levels[1], {&comparer, false})) {
            Print(stderr, Problem(request.Levels[std::size_t(i)], *failure, i == 0));
            return CliUsage; // trouble, never "same" or "different"
        }
    const TComparison comparison = comparer.Result();
    const QString summary = QString::fromStdString(SummaryText(comparison));
    QString text;
    for (const TSegmentChange &change : comparison.Changes) {
        QJsonArray waypointArray;
        for (int k = 0; k < 4; ++k)
            if (change.Waypoints & (1u << k))
                waypointArray.append(k + 1);
        if (request.Json) {
            text += JsonLine(
                {{QStringLiteral("segment"), QJsonArray{double(change.At.X), double(change.At.Y)}},
                 {QStringLiteral("added"), double(change.Added)},
                 {QStringLiteral("removed"), double(change.Removed)},
                 {QStringLiteral("info"), double(change.Info)},
                 {QStringLiteral("waypoints"), waypointArray},
                 {QStringLiteral("record"), change.Record}});
            continue;
        }
        text += QStringLiteral("segment %1, %2: %3 cells set, %4 cleared, %5 info cells")
                    .arg(change.At.X)
                    .arg(change.At.Y)
                    .arg(change.Added)
                    .arg(change.Removed)
                    .arg(change.Info);
        if (change.Waypoints != 0)
            text += QStringLiteral(", waypoint%1 %2 moved")
                        .arg(waypointArray.size() > 1 ? QStringLiteral("s") : QString(),
                             QString::fromStdString(MovedWaypointsText(change.Waypoints)));
        if (change.Record)
            text += QStringLiteral(", record differs");
        text += QLatin1Char('\n');
    }
    if (request.Json) {
        QJsonObject object{{QStringLiteral("summary"), true},
                           {QStringLiteral("same"), comparison.Same()}};
        if (comparison.SameSize) {
            object.insert(QStringLiteral("segments"), double(comparison.Count));
            object.insert(QStringLiteral("changed"), double(comparison.Changes.size()));
            object.insert(QStringLiteral("added"), double(comparison.Added()));
            object.insert(QStringLiteral("removed"), double(comparison.Removed()));
            object.insert(QStringLiteral("info"), double(comparison.Info()));
            object.insert(QStringLiteral("records"), double(comparison.Records()));
        } else {
            object.insert(QStringLiteral("message"), summary);
        }
        text += JsonLine(object);
    } else {
        text += summary + QLatin1Char('\n');
    }
    Print(out, text);
    // An output that could not be written is trouble, never "same" or "different".
    if (Finish(out, CliOk) != CliOk)
        return CliUsage;
    return comparison.Same() ? CliOk : CliFailed;
}

int RunRender(const TCliRequest &request, std::FILE *err)
{
    const TCliLevel &level = request.Levels.front();
    TMapStore store;
    if (const std::optional<QString> problem = LoadOrSay(store, level)) {
        Print(err, *problem);
        return CliFailed;
    }
    TMapStore base;
    TComparison comparison;
    if (request.Compare) {
        if (const std::optional<QString> problem = LoadOrSay(base, *request.Compare, true)) {
            Print(err, *problem);
            return CliFailed;
        }
        if (base.SegmentCount != store.SegmentCount) { // compared at once: by size alone
            Print(err,
                  QStringLiteral("corvane-cli: %1\n")
                      .arg(QString::fromStdString(SummaryText(CompareLevels(base, store)))));
            return CliFailed;
        }
    }
    QImage picture;
    if (request.Overview) {
        picture = OverviewPicture(store);
        // The segment picture's window makes its own comparison from the base.
        if (request.Compare)
            comparison = CompareLevels(base, store);
        std::vector<TSegmentPos> changed;
        for (const TSegmentChange &change : comparison.Changes)
            changed.push_back(change.At);
        MarkChangedSegments(picture, store.SegmentCount, changed);
    } else {
        const std::uint32_t n = store.SegmentCount;
        if (!InsideLevel({*request.X, *request.Y}, n)) {
            Print(err,
                  QStringLiteral("corvane-cli: %1.\n")
                      .arg(QString::fromStdString(OutsideLevelText({*request.X, *request.Y}, n))));
            return CliUsage;
        }
        TfrmMain frmMain;
        frmMain.ShowLevel(std::move(store), level.Paths, *request.X, *request.Y);
        if (request.Compare) {
            frmMain.SetBase(base);
            frmMain.ToggleChanges();
        }
        picture = frmMain.grab().toImage();
    }

    // Encoded whole first: the picture is small beside the level, and a failure to write
    // is then a failure of the file alone, with the system's reason.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        Print(err, QStringLiteral("corvane-cli: cannot encode the picture as PNG\n"));
        return CliFailed;
    }
    try {
        std::vector<std::string> inputs{level.Paths.SegmentMap, level.Paths.Waypoints,
                                        level.Paths.InfoMap};
        if (request.Compare) // the base is read as much as the level is
            inputs.insert(inputs.end(),
                          {request.Compare->Paths.SegmentMap, request.Compare->Paths.Waypoints,
                           request.Compare->Paths.InfoMap});
        WriteOutputFile(SystemPath(request.Output), png.constData(), std::size_t(png.size()),
                        inputs);
    } catch (const EOutputError &e) {
        Print(err, QStringLiteral("corvane-cli: %1\n").arg(PathFromSystem(e.what())));
        return CliFailed;
    }
    return CliOk;
}

int RunCli(int argc, char **argv)
{
    GuardStandardStreams();
    RouteQtMessages("corvane-cli");
    RemoveTemporariesOnSignals();
    try {
        TCliRequest request;
        {
            // Parsing, check and info need no GUI at all.
            QCoreApplication core(argc, argv);
            request = ParseCli(SystemArguments(argc, argv));
            if (request.Status) {
                Print(*request.Status == CliOk ? stdout : stderr, request.Text);
                return Finish(stdout, *request.Status);
            }
            if (request.Command == TCliRequest::Check)
                return RunCheck(request, stdout);
            if (request.Command == TCliRequest::Info)
                return RunInfo(request, stdout);
            if (request.Command == TCliRequest::Diff)
                return RunDiff(request, stdout);
            if (request.Command == TCliRequest::Export)
                return RunExport(request);
            if (request.Command == TCliRequest::Import)
                return RunImport(request);
        }
        // Rendering draws with the viewer's widgets, on no display unless one is asked for.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication gui(argc, argv);
        QtPlatformStarted();
        return RunRender(request, stderr);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "corvane-cli: %s\n", e.what());
        return CliFailed;
    }
}
