#include "MapStore.h"
#include "TestSupport.h"

#include <optional>

#include <QtTest>

#include <csignal>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

/*
 * Faults from outside the files' bytes: reads that fail, come short or find the file
 * shrunk after its size was checked, memory that cannot be had, paths that vanished; and
 * a soak of failing loads that must leave no descriptor and no memory behind.
 */

namespace {

/* While set, every read() of this process goes through it; the loaders call read() directly. */
std::function<ssize_t(int, void *, size_t)> ReadHook;

ssize_t RealRead(int fd, void *buf, size_t count)
{
    return ::syscall(SYS_read, fd, buf, count);
}

struct THookedReads {
    explicit THookedReads(std::function<ssize_t(int, void *, size_t)> hook)
    {
        ReadHook = std::move(hook);
    }
    ~THookedReads() { ReadHook = nullptr; }
};

/* Runs body in a forked child and returns the text it reports, so that a test can change
 * what a process may do (its memory, its user) without changing the test runner. */
QString InChildProcess(const std::function<std::string()> &body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const std::string report = body();
        (void)!::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    ssize_t got;
    while ((got = RealRead(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, std::size_t(got));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return QStringLiteral("<child process failed>");
    return QString::fromStdString(report);
}

} // namespace

extern "C" ssize_t read(int fd, void *buf, size_t count)
{
    if (ReadHook)
        return ReadHook(fd, buf, count);
    return RealRead(fd, buf, count);
}

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fileShrinksWhileRead_data();
    void fileShrinksWhileRead();
    void readErrors_data();
    void readErrors();
    void shortAndInterruptedReadsStillLoad();
    void allocationFailure();
    void vanishedPaths();
    void unreadableFile();
    void everyTruncationOffset();

private:
    QTemporaryDir Dir;
    TLevel Level;
    TLevelPaths Paths;
};

void TestFaults::initTestCase()
{
    QVERIFY(Dir.isValid());
    Level = MixedLevel(2, 77);
    for (auto &tag : Level.SegmentTags)
        tag = 2; // records with payloads, so that a cut lands inside one
    for (auto &tag : Level.InfoTags)
        tag = -1;
    Paths = WriteLevel(QFile::encodeName(Dir.path()).toStdString(), Level);
}

void TestFaults::fileShrinksWhileRead_data()
{
    QTest::addColumn<int>("exponent");
    QTest::addColumn<int>("shrinkAtRead"); // the read() call before which the file shrinks
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<int>("wholeRecords");
    // A 4 × 4 map is read in one go: it shrinks before the first read.
    QTest::newRow("4 x 4, to its header") << 2 << 1 << qint64(32) << 0;
    QTest::newRow("4 x 4, inside record 3") << 2 << 1 << qint64(32 + 516 * 3 + 100) << 3;
    QTest::newRow("4 x 4, to nothing") << 2 << 1 << qint64(0) << 0;
    // A 64 × 64 map (2 MiB) takes several reads: it shrinks after the first 1 MiB.
    QTest::newRow("64 x 64, after the first block")
        << 6 << 2 << qint64(1536 * 1024) << (1536 * 1024 - 32) / 516;
}

void TestFaults::fileShrinksWhileRead()
{
    QFETCH(int, exponent);
    QFETCH(int, shrinkAtRead);
    QFETCH(qint64, newSize);
    QFETCH(int, wholeRecords);
    TLevel level = MixedLevel(exponent, 5);
    for (auto &tag : level.SegmentTags)
        tag = 2;
    const std::string path = PutFile(Dir, QStringLiteral("shrinking.raw"), SegmentMapFile(level));

    TMapStore store;
    const int descriptors = OpenDescriptors();
    int reads = 0;
    QString message;
    {
        THookedReads hook([&](int fd, void *buf, size_t count) {
            if (++reads == shrinkAtRead && ::truncate(path.c_str(), newSize) != 0)
                return ssize_t(-1);
            return RealRead(fd, buf, count);
        });
        message = ErrorOf([&] { LoadSegmentMap(store, path); });
    }
    QCOMPARE(message, QStringLiteral("Error reading file"));
    QCOMPARE(OpenDescriptors(), descriptors);
    QCOMPARE(store.SegmentCount, newSize < 32 ? 0u : level.Count); // a cut header sets nothing
    const std::uint32_t n = level.Count;
    if (newSize >= 32) {
        for (std::uint32_t i = 0; i < n * n; ++i) {
            const bool whole = int(i) < wholeRecords;
            QVERIFY(store.Segments[i / n][i % n] == (whole ? level.Segments[i] : TSegmentBits{}));
        }
    }
}

void TestFaults::readErrors_data()
{
    QTest::addColumn<int>("loader"); // 0 segment map, 1 waypoints, 2 info map
    QTest::addColumn<int>("failingRead");
    QTest::addColumn<QString>("message");
    QTest::newRow("segment map, first read") << 0 << 1 << "Error reading file";
    QTest::newRow("waypoints, first read") << 1 << 1 << "Error reading waypoint file";
    QTest::newRow("info map, first read") << 2 << 1 << "Error reading file";
    QTest::newRow("info map, after the header") << 2 << 2 << "Error reading info file";
}

void TestFaults::readErrors()
{
    QFETCH(int, loader);
    QFETCH(int, failingRead);
    QFETCH(QString, message);
    TMapStore store;
    LoadSegmentMap(store, Paths.SegmentMap);
    const int descriptors = OpenDescriptors();
    int reads = 0;
    QString actual;
    {
        // Reads hand out 40 bytes at a time, so that the info map's header and records
        // take reads of their own; the failing one reports an I/O error.
        THookedReads hook([&](int fd, void *buf, size_t count) {
            if (++reads == failingRead) {
                errno = EIO;
                return ssize_t(-1);
            }
            return RealRead(fd, buf, std::min<size_t>(count, 40));
        });
        actual = ErrorOf([&] {
            if (loader == 0)
                LoadSegmentMap(store, Paths.SegmentMap);
            else if (loader == 1)
                LoadWaypoints(store, Paths.Waypoints);
            else
                LoadInfoMap(store, Paths.InfoMap);
        });
    }
    QCOMPARE(actual, message);
    QCOMPARE(OpenDescriptors(), descriptors);
}

void TestFaults::shortAndInterruptedReadsStillLoad()
{
    // A read may return less than asked for, or be interrupted by a signal: neither is
    // the end of the file.
    TMapStore store;
    int reads = 0;
    {
        THookedReads hook([&](int fd, void *buf, size_t count) {
            if (++reads % 5 == 0) {
                errno = EINTR;
                return ssize_t(-1);
            }
            return RealRead(fd, buf, std::min<size_t>(count, 7));
        });
        LoadSegmentMap(store, Paths.SegmentMap);
        LoadWaypoints(store, Paths.Waypoints);
        LoadInfoMap(store, Paths.InfoMap);
    }
    QVERIFY(reads > 100);
    for (std::uint32_t i = 0; i < 16; ++i) {
        QVERIFY(store.Segments[i / 4][i % 4] == Level.Segments[i]);
        QVERIFY(store.InfoSegments[i / 4][i % 4] == Level.Info[i]);
        QVERIFY(std::memcmp(&store.WaypointSegments[i / 4][i % 4], &Level.Waypoints[i], 16) == 0);
    }
}

void TestFaults::allocationFailure()
{
    if (UnderAddressSanitizer)
        QSKIP("AddressSanitizer reserves more address space than any limit lets through");
    // 512 × 512 tag-0 segments: a 1 MiB file whose segment grid needs 128 MiB. In a child
    // process whose address space is held to 64 MiB more than it uses, the grid cannot be
    // had; the load must end with our message and leave nothing open or allocated.
    const std::string path =
        PutFile(Dir, QStringLiteral("big.raw"), Concat(MapHeader(9, 0), TBytes(4u * 512 * 512, 0)));
    const QString report = InChildProcess([&] {
        std::ifstream statm("/proc/self/statm");
        long pages = 0;
        statm >> pages;
        const rlim_t limit = rlim_t(pages) * ::sysconf(_SC_PAGESIZE) + (64u << 20);
        const rlimit cap{limit, limit};
        ::setrlimit(RLIMIT_AS, &cap);
        const int descriptors = OpenDescriptors();
        TMapStore store;
        std::string report = ErrorOf([&] { LoadSegmentMap(store, path); }).toStdString();
        if (!store.Segments.Empty())
            report += " | grid left allocated";
        if (OpenDescriptors() != descriptors)
            report += " | descriptor left open";
        if (store.SegmentCount != 512)
            report += " | count not set";
        return report;
    });
    QCOMPARE(report,
             QString::fromUtf8("Not enough memory to load a level of 512 \u00d7 512 segments"));
}

void TestFaults::vanishedPaths()
{
    // A file chosen in the dialog may be gone, or be something else, by the time it opens.
    const std::string gone = PutFile(Dir, QStringLiteral("gone.raw"), SegmentMapFile(Level));
    QVERIFY(::unlink(gone.c_str()) == 0);
    const std::string nowDir =
        PutFile(Dir, QStringLiteral("now a folder.raw"), SegmentMapFile(Level));
    QVERIFY(::unlink(nowDir.c_str()) == 0 && ::mkdir(nowDir.c_str(), 0700) == 0);
    for (const std::string &path : {gone, nowDir}) {
        TMapStore store;
        const int descriptors = OpenDescriptors();
        QCOMPARE(ErrorOf([&] { LoadSegmentMap(store, path); }),
                 QStringLiteral("Error opening file: ") + QString::fromStdString(path));
        QCOMPARE(OpenDescriptors(), descriptors);
    }
}

void TestFaults::unreadableFile()
{
    // Root reads any file, so as root the load runs in a child that has become nobody.
    const std::string path = PutFile(Dir, QStringLiteral("locked.raw"), SegmentMapFile(Level));
    QVERIFY(::chmod(path.c_str(), 0) == 0);
    QVERIFY(::chmod(QFile::encodeName(Dir.path()).constData(), 0711) == 0);
    const QString expected = QStringLiteral("Error opening file: ") + QString::fromStdString(path);
    if (::geteuid() != 0) {
        TMapStore store;
        QCOMPARE(ErrorOf([&] { LoadSegmentMap(store, path); }), expected);
        return;
    }
    const QString report = InChildProcess([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return std::string("could not become nobody");
        TMapStore store;
        return ErrorOf([&] { LoadSegmentMap(store, path); }).toStdString();
    });
    QCOMPARE(report, expected);
}

void TestFaults::everyTruncationOffset()
{
    // Each of the three files cut at every offset, in the order the load sequence reads
    // them: the cut file fails with its own message at its own loader, every time. Over
    // thousands of failed loads no descriptor and no memory may be left behind.
    const std::string cutPath =
        QFile::encodeName(Dir.filePath(QStringLiteral("cut.raw"))).toStdString();

    const int descriptors = OpenDescriptors();
    long residentAfterWarmUp = 0;
    int loads = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (const TLevelFile cut : AllLevelFiles) {
            const TBytes whole = FileOf(cut, Level);
            for (std::size_t length = 0; length < whole.size(); ++length) {
                WriteFile(cutPath, TBytes(whole.begin(), whole.begin() + length));
                TLevelPaths paths = Paths;
                PathOf(paths, cut) = cutPath;
                TMapStore store;
                std::optional<TLevelFile> failedAt;
                QString message;
                for (const TLevelFile step : AllLevelFiles) {
                    message = ErrorOf([&] { LoadLevelFile(store, step, PathOf(paths, step)); });
                    if (!message.isEmpty()) {
                        failedAt = step;
                        break;
                    }
                }
                ++loads;
                // A cut inside an info map's header is a short header: the segment map's message.
                const QString expected =
                    QString::fromUtf8(cut == TLevelFile::InfoMap && length < HeaderBytes(cut)
                                          ? ErrorReadingFile
                                          : CutRecordMessage(cut));
                if (failedAt != cut || message != expected)
                    QFAIL(qPrintable(QStringLiteral("%1 cut at %2: failed at %3 with \"%4\"")
                                         .arg(QLatin1String(LevelFileName(cut)))
                                         .arg(length)
                                         .arg(failedAt ? QLatin1String(LevelFileName(*failedAt))
                                                       : QLatin1String("none"))
                                         .arg(message)));
            }
        }
        if (pass == 0)
            residentAfterWarmUp = ResidentKiB();
    }
    QVERIFY(loads > 1000);
    QCOMPARE(OpenDescriptors(), descriptors);
    // AddressSanitizer holds freed memory back in quarantine, so resident memory is no
    // measure there; its leak checker looks at the same loads instead.
    if (UnderAddressSanitizer)
        return;
    const long grown = ResidentKiB() - residentAfterWarmUp;
    QVERIFY2(grown < 256, qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(grown)));
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
