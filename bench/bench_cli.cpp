// corvane-cli check against the viewer's own load of the same 256 × 256 level, both in this
// process and in turns; diff against loading two levels; find against check; reach of a
// level of rooms against check of it; then the real program checking 1,000 folders of 4 × 4
// levels in one call, with the share of it spent starting the process.
#include "BenchLevel.h"
#include "BenchSupport.h"
#include "Cli.h"
#include "ReachLevels.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TCliLevel Level;
std::FILE *Null = nullptr;

/* check of the level against the viewer's own load of it, in turns. */
bool CompareCheck(int rounds)
{
    TCliRequest request;
    request.Command = TCliRequest::Check;
    request.Levels = {Level};
    bool checked = true;
    auto viewerLoad = [&] {
        TMapStore store;
        LoadSegmentMap(store, Level.Paths.SegmentMap);
        LoadWaypoints(store, Level.Paths.Waypoints);
        LoadInfoMap(store, Level.Paths.InfoMap);
        benchmark::DoNotOptimize(store.InfoSegments[255][255][1023]);
    };
    auto check = [&] { checked = RunCheck(request, Null) == CliOk && checked; };
    const std::vector<TSample> medians = InTurns(rounds, {viewerLoad, check});
    const TSample l = medians[0], c = medians[1];
    const double ratio = c.Ms / l.Ms;
    std::printf("check of a 256 x 256 level, median of %d interleaved rounds: %.1f ms, %ld minor "
                "faults; the viewer's load: %.1f ms, %ld minor faults\n"
                "check / viewer's load = %.2f (limit 1.10): %s\n",
                rounds, c.Ms, c.Faults, l.Ms, l.Faults, ratio, ratio <= 1.1 ? "within" : "OVER");
    return checked && ratio <= 1.1;
}

/* diff of the level with itself (every byte compared) against loading it twice, in turns. */
bool CompareDiff(int rounds)
{
    TCliRequest request;
    request.Command = TCliRequest::Diff;
    request.Levels = {Level, Level};
    bool same = true;
    auto loadBoth = [&] {
        TMapStore base, level;
        LoadLevel(base, Level.Paths);
        LoadLevel(level, Level.Paths);
        benchmark::DoNotOptimize(level.InfoSegments[255][255][1023]);
    };
    auto diff = [&] { same = RunDiff(request, Null) == CliOk && same; };
    const std::vector<TSample> medians = InTurns(rounds, {loadBoth, diff});
    const TSample l = medians[0], d = medians[1];
    const double ratio = d.Ms / l.Ms;
    std::printf("diff of two 256 x 256 levels, median of %d interleaved rounds: %.1f ms, %ld minor "
                "faults; loading both: %.1f ms, %ld minor faults\n"
                "diff / loading both = %.2f (limit 1.10): %s\n",
                rounds, d.Ms, d.Faults, l.Ms, l.Faults, ratio, ratio <= 1.1 ? "within" : "OVER");
    return same && ratio <= 1.1;
}

/* find with queries that read the most (every segment's cells and info cells), the least
 * (the records alone) and print the most (every segment, as JSON with its figures), against
 * check of the same level, in turns. */
bool CompareFind(int rounds)
{
    struct TCase {
        const char *Query;
        bool Json;
    };
    const TCase cases[] = {{"set > 2048 and info2 > 0 or info3 = 1024", false},
                           {"wp2 = 0", false},
                           {"set >= 0 and used & 0x80 >= 0", true}};
    TCliRequest check;
    check.Command = TCliRequest::Check;
    check.Levels = {Level};
    bool ok = true;
    for (const TCase &c : cases) {
        TCliRequest find;
        find.Command = TCliRequest::Find;
        find.Levels = {Level};
        find.Query = c.Query;
        find.Json = c.Json;
        const std::vector<TSample> medians =
            InTurns(rounds, {[&] { RunCheck(check, Null); }, [&] { RunFind(find, Null); }});
        const double ratio = medians[1].Ms / medians[0].Ms;
        std::printf("find \"%s\"%s of a 256 x 256 level, median of %d interleaved rounds: %.1f "
                    "ms; check: %.1f ms\nfind / check = %.2f (limit 1.10): %s\n",
                    c.Query, c.Json ? " --json" : "", rounds, medians[1].Ms, medians[0].Ms, ratio,
                    ratio <= 1.1 ? "within" : "OVER");
        ok = ok && ratio <= 1.1;
    }
    return ok;
}

/* reach of a 256 × 256 level of rooms against check of it, in turns. */
bool CompareReach(int rounds, const std::string &dir)
{
    const TCliLevel rooms{QString::fromStdString(dir),
                          ReachLevels::WriteStoreLevel(dir, *ReachLevels::Rooms(256))};
    TCliRequest check;
    check.Command = TCliRequest::Check;
    check.Levels = {rooms};
    TCliRequest reach = check;
    reach.Command = TCliRequest::Reach;
    const std::vector<TSample> medians =
        InTurns(rounds, {[&] { RunCheck(check, Null); }, [&] { RunReach(reach, Null); }});
    const double ratio = medians[1].Ms / medians[0].Ms;
    std::printf("reach of a 256 x 256 level of rooms, median of %d interleaved rounds: %.1f ms; "
                "check: %.1f ms\nreach / check = %.2f (limit 1.50): %s\n",
                rounds, medians[1].Ms, medians[0].Ms, ratio, ratio <= 1.5 ? "within" : "OVER");
    return ratio <= 1.5;
}

/* Wall time of one run of the program, in milliseconds. */
double Run(const QStringList &arguments, const QString &folder)
{
    QProcess program;
    program.setWorkingDirectory(folder);
    program.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(CORVANE_CLI_BINARY), arguments);
    program.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e6;
}

bool ManyLevels()
{
    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("check")};
    const TLevel level = MixedLevel(2, 7);
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("level%1").arg(i, 4, 10, QLatin1Char('0'));
        QDir(dir.path()).mkdir(name);
        WriteLevel(QFile::encodeName(dir.filePath(name)).toStdString(), level);
        arguments.append(name);
    }
    double start = 1e9, whole = 1e9;
    for (int i = 0; i < 5; ++i) { // the best of five, as the page cache and the machine allow
        start = std::min(start, Run({QStringLiteral("--version")}, dir.path()));
        whole = std::min(whole, Run(arguments, dir.path()));
    }
    std::printf("check of 1,000 folders of 4 x 4 levels in one call: %.1f ms, %.1f us per level; "
                "starting the process (--version) %.1f ms, %.1f %% of the call\n",
                whole, (whole - start) * 1000 / 1000, start, 100 * start / whole);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Level = {dir.path(), WriteBenchLevel(QFile::encodeName(dir.path()).toStdString(), 8)};
    Null = std::fopen("/dev/null", "w");

    bool ok = CompareCheck(15);
    ok = CompareDiff(9) && ok;
    ok = CompareFind(15) && ok;
    QTemporaryDir rooms;
    ok = CompareReach(5, QFile::encodeName(rooms.path()).toStdString()) && ok;
    ManyLevels();
    return ok ? 0 : 1;
}
