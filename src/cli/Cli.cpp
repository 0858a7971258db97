/*
 * Carries out the check, info, diff and render commands and holds the function that runs the whole
 * program. RunCli parses the arguments and hands the request to RunCommand; the handlers here load
 * levels through one helper that turns a thrown loader error into a value. Check and info report
 * that value as a result, diff and render as a diagnostic. Text results end in Finish, so that a
 * failed write changes the exit status. Diff returns 2 for trouble, since its 1 already means that
 * the levels differ.
 */
#include "Cli.h"

#include "Compare.h"
#include "Console.h"
#include "Files.h"
#include "OutputFile.h"
#include "OverviewPicture.h"
#include "PngPicture.h"
#include "ViewerPicture.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <exception>

namespace {

const QString &Program = CliProgram;

// Compact output has no line breaks of its own, and those inside strings are escaped, so each
// object is exactly one line and a script can split the output at newlines.
QString JsonLine(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
        + QLatin1Char('\n');
}

/* The failing file, its path and the loader's message, for a level that did not load. */
struct TFailure {
    TLevelFile File;
    // The level's name as given when NoFolder is set, otherwise the path of the file that failed.
    QString Path;
    QString Message;
    // The level's size where it was read before the failure; FailureJson leaves the key out where
    // this is empty.
    std::optional<std::uint32_t> Segments;
    bool NoFolder = false; // the level's folder itself is missing or no folder
};

// Checks the folder first, where the level was named by one, then loads; an empty result means
// success. Only ELevelError becomes a TFailure: any other exception, such as std::bad_alloc,
// leaves this function uncaught.
std::optional<TFailure> Load(TMapStore &store, const TCliLevel &level, const TLoadSink &sink = {})
{
    if (level.InFolder) {
        // A folder that is not there says so once, with the system's reason, instead of
        // failing at its first file.
        const QString problem = FolderProblem(SystemPath(level.Name));
        // SegmentMap only fills the field here: FailureLine and FailureJson look at NoFolder
        // before they name a file.
        if (!problem.isEmpty())
            return TFailure{TLevelFile::SegmentMap, level.Name, problem, std::nullopt, true};
    }
    try {
        LoadLevel(store, level.Paths, sink);
    } catch (const ELevelError &e) {
        TFailure failure{e.File, PathFromSystem(PathOf(level.Paths, e.File)),
                         PathFromSystem(e.what()), std::nullopt};
        // The store's count belongs to this level only once it was read, so it is copied under
        // that flag alone.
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
    // One arg call for all four, so that a %1 inside a level's name or path is printed as it
    // stands.
    return QStringLiteral("%1: %2 %3: %4\n")
        .arg(level.Name, QLatin1String(LevelFileName(failure.File)), failure.Path, failure.Message);
}

/* The same on standard error, under the program's name, the base said as the base. */
QString Problem(const TCliLevel &level, const TFailure &failure, bool base = false)
{
    // For a missing base folder named old this gives "corvane-cli: base old: " and the system's
    // reason.
    return Program + QStringLiteral(": ") + (base ? QStringLiteral("base ") : QString())
        + FailureLine(level, failure);
}

QJsonObject FailureJson(const TCliLevel &level, const TFailure &failure)
{
    QJsonObject object{{QStringLiteral("level"), level.Name},
                       {QStringLiteral("ok"), false},
                       {QStringLiteral("path"), failure.Path},
                       {QStringLiteral("message"), failure.Message}};
    // With the folder itself missing no single file failed, so the key is left out, and a script
    // can tell the two cases apart by it.
    if (!failure.NoFolder)
        object.insert(QStringLiteral("file"), QLatin1String(LevelFileName(failure.File)));
    // Counts go into JSON as double, here and below: it holds every 32-bit value exactly, and
    // 64-bit ones up to 2^53.
    if (failure.Segments)
        object.insert(QStringLiteral("segments"), double(*failure.Segments));
    return object;
}

// For check and info a level that does not load is a result, so this text goes to their output
// without the program's name; Problem is the form for standard error.
QString Report(const TCliRequest &request, const TCliLevel &level, const TFailure &failure)
{
    return request.Json ? JsonLine(FailureJson(level, failure)) : FailureLine(level, failure);
}

/* A picture as an 8-bit RGB PNG. */
std::vector<std::uint8_t> PngOf(const TPicture &picture)
{
    // The sink WritePicture writes to, in place of a file: each call appends its n bytes, so Bytes
    // ends up holding the PNG in order.
    struct TBytes {
        std::vector<std::uint8_t> Bytes;
        void Write(const void *data, std::size_t n)
        {
            const auto *at = static_cast<const std::uint8_t *>(data);
            Bytes.insert(Bytes.end(), at, at + n);
        }
    } sink;
    const TPixels pixels = picture.Pixels();
    // Rows are converted one by one, as the lambda is called for row py, straight from the
    // picture's own pixels.
    WritePicture(sink, "the picture", std::uint32_t(pixels.Width), std::uint32_t(pixels.Height), 8,
                 PNG_COLOR_TYPE_RGB, nullptr, 0, [&](std::uint32_t py, std::uint8_t *row) {
                     RgbBytes(pixels.Row(int(py)), pixels.Width, row);
                 });
    // The move is needed: a member of a local is not moved from by itself on return, and the whole
    // PNG would be copied.
    return std::move(sink.Bytes);
}

// A file that has gone since the level was loaded counts as 0 bytes instead of making info fail.
qint64 FileBytes(const std::string &path)
{
    const TFileInfo info = Inspect(path);
    return info.Exists() ? qint64(info.Size) : 0;
}

} // namespace

QString FolderProblem(const std::string &folder)
{
    const TFileInfo info = Inspect(folder);
    // A missing folder keeps the error Inspect met. Something that exists but is no folder gives
    // ENOTDIR, so an ordinary file is reported as not being a directory. A real folder gives 0,
    // and with it the empty text that means no problem.
    const int error = !info.Exists() ? info.Error : info.Kind != TFileInfo::Folder ? ENOTDIR : 0;
    return error != 0 ? QString::fromLocal8Bit(ErrorText(error).c_str()) : QString();
}

int Finish(std::FILE *out, int status)
{
    if (out == stdout)
        return FinishStandardOutput("corvane-cli") ? status : int(CliFailed);
    // The flush pushes out what is still buffered, and ferror catches a write that failed earlier,
    // which a later flush need not report. A failure replaces the status whatever it was.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(stderr, "corvane-cli: cannot write the output: %s\n", std::strerror(errno));
        return CliFailed;
    }
    return status;
}

// Nothing is printed here: the caller picks the stream and the exit status, which is 1 in render
// and export but 2 in find.
std::optional<QString> LoadOrSay(TMapStore &store, const TCliLevel &level, bool base,
                                 const TLoadSink &sink)
{
    if (const std::optional<TFailure> failure = Load(store, level, sink))
        return Problem(level, *failure, base);
    return std::nullopt;
}

int RunCheck(const TCliRequest &request, std::FILE *out)
{
    // One failure settles the status but does not stop the loop: with three levels of which the
    // second is bad, three lines come out and the status is 1.
    int status = CliOk;
    for (const TCliLevel &level : request.Levels) {
        // A store for each level, freed before the next one loads, so only one level is held at a
        // time and no count carries over.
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
    // The request must hold at least one level by now: front on an empty vector is undefined.
    const TCliLevel &level = request.Levels.front();
    TMapStore store;
    if (const std::optional<TFailure> failure = Load(store, level)) {
        Print(out, Report(request, level, *failure));
        return Finish(out, CliFailed);
    }
    const TLevelPaths &paths = level.Paths;
    // The tag counts are taken from the files by path and the cell counts from the store, so this
    // comes after the load has succeeded.
    const TTagCounts segmentTags = CountRecordTags(paths.SegmentMap, TLevelFile::SegmentMap);
    const TTagCounts infoTags = CountRecordTags(paths.InfoMap, TLevelFile::InfoMap);
    const TLevelCounts counts = CountLevel(store);
    const std::uint32_t n = store.SegmentCount;

    if (request.Json) {
        auto file = [](const std::string &path) {
            return QJsonObject{{QStringLiteral("path"), PathFromSystem(path)},
                               {QStringLiteral("bytes"), double(FileBytes(path))}};
        };
        // Takes the object by value and gives back the extended one, so the calls nest: path and
        // bytes first, then the tags, then the caller's own key.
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
    // The total of cells is widened to 64 bits before the first multiplication. At n = 1024 it is
    // 1,048,576 × 4096 = 2^32, which 32 bits would already wrap to 0.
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
    // Made before either load because it is itself the sink of the second one. The base has to be
    // complete by then, which is why the loop loads it first.
    TLevelComparer comparer(base, level);
    // i = 0 loads the base and i = 1 the level, so both share one error path, and i == 0 marks the
    // message as the base's.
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
        // Bit k of the mask stands for waypoint k + 1: a mask of 5, binary 101, gives the array
        // [1, 3].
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
        // The array's size picks the plural: a mask of 5 holds two waypoints and gives
        // "waypoints", a mask of 4 holds one and gives "waypoint".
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
        // The totals are given only for levels of the same size; for two sizes the summary text
        // takes their place as a message.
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
    // Everything is gathered first and printed at once. Finish is then given CliOk, so any other
    // answer can only mean a failed write.
    Print(out, text);
    // An output that could not be written is trouble, never "same" or "different".
    if (Finish(out, CliOk) != CliOk)
        return CliUsage;
    return comparison.Same() ? CliOk : CliFailed;
}

std::vector<std::string> RenderInputs(const TCliRequest &request)
{
    const TLevelPaths &paths = request.Levels.front().Paths;
    std::vector<std::string> inputs{paths.SegmentMap, paths.Waypoints, paths.InfoMap};
    if (request.Compare) // the base is read as much as the level is
        inputs.insert(inputs.end(),
                      {request.Compare->Paths.SegmentMap, request.Compare->Paths.Waypoints,
                       request.Compare->Paths.InfoMap});
    return inputs;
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
        // Checked before any of the three ways of drawing, so that each can take a base of the
        // level's own size for granted.
        if (base.SegmentCount != store.SegmentCount) { // compared at once: by size alone
            Print(err,
                  QStringLiteral("corvane-cli: %1\n")
                      .arg(QString::fromStdString(SummaryText(CompareLevels(base, store)))));
            return CliFailed;
        }
    }
    // The map leaves here because it writes its own output. X and Y may be empty for it, so it
    // must not reach the segment branch, which dereferences both.
    if (request.Map)
        return RenderMap(request, store, request.Compare ? &base : nullptr, err);
    std::vector<std::uint8_t> png;
    if (request.Overview) {
        // Drawn, marked, then encoded, in that order: Pixels gives access to the picture's own
        // pixels, so marks made through it are part of what PngOf encodes.
        const TPicture picture = Views::OverviewPicture(store);
        // The segment picture's window makes its own comparison from the base.
        if (request.Compare)
            comparison = CompareLevels(base, store);
        // Without a base the comparison is still the empty one made above, so this list stays
        // empty and no segment is marked.
        std::vector<TSegmentPos> changed;
        for (const TSegmentChange &change : comparison.Changes)
            changed.push_back(change.At);
        Views::MarkChangedSegments(picture.Pixels(), store.SegmentCount, changed);
        png = PngOf(picture);
    } else {
        const std::uint32_t n = store.SegmentCount;
        // X and Y must be set by now, as they are dereferenced unchecked. Their range depends on
        // the loaded level, so a segment outside it is found only here, yet it gets the status of
        // a usage error. The test has to come before the store is cleared.
        if (!InsideLevel({*request.X, *request.Y}, n)) {
            Print(err,
                  QStringLiteral("corvane-cli: %1.\n")
                      .arg(QString::fromStdString(OutsideLevelText({*request.X, *request.Y}, n))));
            return CliUsage;
        }
        // The viewer reads the level again: the stores go first, so that the two programs
        // never hold a large level at once.
        store.Clear();
        base.Clear();
        QString why;
        // Where no picture comes back, the reason is in why and nothing has been written to the
        // output file.
        std::optional<std::vector<std::uint8_t>> window = ViewerPicture(request, why);
        if (!window) {
            Print(err, QStringLiteral("corvane-cli: %1\n").arg(why));
            return CliFailed;
        }
        png = std::move(*window);
    }

    // Encoded whole first: the picture is small beside the level, and a failure to write
    // is then a failure of the file alone, with the system's reason.
    try {
        WriteOutputFile(SystemPath(request.Output), png.data(), png.size(), RenderInputs(request));
    } catch (const EOutputError &e) {
        Print(err, QStringLiteral("corvane-cli: %1\n").arg(PathFromSystem(e.what())));
        return CliFailed;
    }
    return CliOk;
}

int RunCli(int argc, char **argv)
{
    // Set up ahead of the application object and the parsing, so that all three are in force while
    // those run.
    GuardStandardStreams();
    RouteQtMessages("corvane-cli");
    RemoveTemporariesOnSignals();
    try {
        // No command needs a GUI: the window of render --segment is drawn by the viewer.
        const QCoreApplication core(argc, argv);
        // The application object has to live until the command is done, so parsing and running
        // both stay inside this block.
        const TCliRequest request = ParseCli(SystemArguments(argc, argv));
        if (request.Status) {
            // A status of CliOk sends the text to standard output, any other to standard error.
            // Finish looks at standard output either way, so help sent to a full disk ends in
            // CliFailed.
            Print(*request.Status == CliOk ? stdout : stderr, request.Text);
            return Finish(stdout, *request.Status);
        }
        return RunCommand(request);
    } catch (const std::bad_alloc &) {
        // Trouble, whatever the command: never its "no match", "different" or "fails".
        std::fprintf(stderr, "corvane-cli: not enough memory to do that\n");
        // This handler has to stand before the one for std::exception, from which bad_alloc
        // derives, or it would never be reached. Its message is a fixed text, so saying it needs
        // no string to be built while memory is short.
        return CliUsage;
    } catch (const std::exception &e) {
        std::fprintf(stderr,
                     "corvane-cli: something went wrong inside corvane-cli, and what was asked "
                     "was not done: %s\n",
                     e.what());
        // The same status as for short memory, since 1 could be read as an answer, such as diff's
        // "different".
        return CliUsage;
    }
}
