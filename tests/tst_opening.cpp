/*
 * Drives the main window, the command-line parser, the file follower and the built program itself
 * through QtTest slots. Most window tests share one path: a level is written to a folder of its
 * own, opened, then changed on disk or reloaded, and the outcome is read from the LevelLoaded
 * count, the scroll bars, the position text and a one-byte mark in the store. A modal driver is
 * set up before the action that opens a dialog, because that call returns only once the dialog has
 * closed. All tests share one temporary folder, while each test and each data row gets a new
 * window. Follower tests wait past the quiet time to show that nothing further happens.
 */
#include "AppTestMain.h"
#include "CommandLine.h"
#include "Console.h"
#include "Controls.h"
#include "FileFollower.h"
#include "Main.h"
#include "ModalDriver.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrl>

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

/*
 * The ways into a level besides the prompts: the command line, a drop, F5, and following
 * the files while they are edited. Files are real files in a temporary folder.
 */
class TestOpening : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // QtTest pairs a slot with the one of the same name ending in _data and runs it once per row,
    // with init() and cleanup() around every row.
    void commandLine_data();
    void commandLine();
    void commandLineProcess_data();
    void commandLineProcess();
    void outsideTheLevelIsSaidOnStandardError_data();
    void outsideTheLevelIsSaidOnStandardError();

    void openFolderOrFiles_data();
    void openFolderOrFiles();
    void openStartsAtTheGivenSegment();
    void missingFileInFolderFailsAtThatFile();

    void reloadKeepsThePosition();
    void reloadOutsideTheNewLevelShowsTheOrigin();
    void reloadBeforeAnyLoadDoesNothing();
    void reloadBringsBackTheLevelAfterACancel();
    void failedReloadKeepsTheLevelOnView();
    void reloadNearTheCeilingIsRefusedWithTheLevelKept();

    void followsEverySave_data();
    void followsEverySave();
    void tenSavesInARowAllFollowed();
    void burstOfWritesIsReadOnce();
    void missingFileIsWaitedForSilently();
    void truncatedSaveShowsTheBoxOnceAndKeepsTheLevel();
    void noReloadWhileAModalWindowIsOpen();
    void saveWhileTheFilesAreReadIsFollowed();
    void heldChangeWaitsForTheFilesToSettle();
    void loadMapsStopsTheFollowing();
    void folderMadeAgainIsFollowed_data();
    void folderMadeAgainIsFollowed();
    void linkPointedElsewhereIsFollowed();
    void nameThatIsNotUtf8();

    void drop_data();
    void drop();

private:
    // Joins only: nothing is created or checked, so the name may be a file, a nested path or
    // something that does not exist yet.
    QString Folder(const QString &name) const { return Dir.filePath(name); }
    // Creates the folder if needed and returns the paths of the three files, which the tests later
    // overwrite one by one.
    TLevelPaths Write(const QString &name, const TLevel &level);
    /* A small level whose segment (0, 0) has U1 = mark, so a test can tell saves apart. */
    static TLevel Marked(std::int32_t exponent, std::uint8_t mark);
    // Needs a loaded level: after a cancelled Load maps the store is empty and there is no first
    // segment to index.
    static std::uint8_t MarkOnView() { return TfrmMain::Store().WaypointSegments[0][0].U1; }
    // A failed check here returns from this helper only; the calling test runs on, though it is
    // already marked as failed.
    void Open(const TLevelPaths &paths);

    // Lives as long as the test object, so files of earlier tests are still there. Each test
    // therefore picks folder names that no other test uses.
    QTemporaryDir Dir;
    // Valid between init() and cleanup() only; a test must not keep it or its child widgets beyond
    // that.
    TfrmMain *frm = nullptr;
};

namespace {

// The way back from QFile::encodeName, for comparing the byte paths of a level with Qt strings and
// for passing them to Qt's file classes.
QString Q(const std::string &s)
{
    return QFile::decodeName(s.c_str());
}

/* Replaces a file the way many editors save: write a new file, rename it over the old. */
void ReplaceByRename(const std::string &path, const TBytes &bytes)
{
    // The new file lies beside the old one, so the rename stays within one file system and swaps
    // the name in a single step. A reader sees the old bytes or the new ones, never a half-written
    // file.
    WriteFile(path + ".new", bytes);
    QVERIFY(std::rename((path + ".new").c_str(), path.c_str()) == 0);
}

} // namespace

TLevelPaths TestOpening::Write(const QString &name, const TLevel &level)
{
    // mkpath also makes missing parents and succeeds on a folder that already exists, so the same
    // name can be written twice to overwrite a level.
    QDir().mkpath(Folder(name));
    return WriteLevel(QFile::encodeName(Folder(name)).toStdString(), level);
}

TLevel TestOpening::Marked(std::int32_t exponent, std::uint8_t mark)
{
    // The second argument stays at 5, so two levels of one exponent are built alike and then
    // differ by the mark. The mark sits in a waypoint, so saving the waypoint file alone is enough
    // to change what MarkOnView() returns.
    TLevel level = MixedLevel(exponent, 5);
    level.Waypoints[0].U1 = mark;
    return level;
}

void TestOpening::Open(const TLevelPaths &paths)
{
    // The spy has to exist before the call. The count is checked with no waiting, so a load has to
    // be complete, signal included, by the time OpenLevel() returns.
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    frm->OpenLevel(paths);
    QCOMPARE(loaded.count(), 1);
}

void TestOpening::initTestCase()
{
    // A failure here makes QtTest skip the remaining tests, which could not write their files
    // anyway.
    QVERIFY(Dir.isValid());
}

void TestOpening::init()
{
    frm = new TfrmMain;
    frm->show();
    frm->activateWindow(); // F5 is the window's key: it must be the active window
    QVERIFY(QTest::qWaitForWindowActive(frm));
}

void TestOpening::cleanup()
{
    // Runs after a failed row too, so a window left in an odd state does not reach the next one.
    delete frm;
    frm = nullptr;
}

void TestOpening::commandLine_data()
{
    // An empty level or segment column means that the parser must leave that optional unset. For
    // usage errors neither is looked at.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("level"); // absolute, relative to the test's folder
    QTest::addColumn<QString>("segment"); // "x,y" or empty

    // The actions are stored as int to match the column type, since QFETCH needs exactly the type
    // given to addColumn.
    const int run = TCommandLine::Run, usage = TCommandLine::UsageError;
    const QStringList none;
    // The order is segment map, waypoints, info map, as commandLine() compares them by index.
    const QStringList inFolder = {QStringLiteral("lvl/Infantry1Level0Map.raw"),
                                  QStringLiteral("lvl/Infantry.raw"),
                                  QStringLiteral("lvl/InfantryInfo.raw")};
    QTest::newRow("bare") << QStringList{} << run << none << QString();
    QTest::newRow("folder") << QStringList{QStringLiteral("lvl")} << run << inFolder << QString();
    QTest::newRow("folder with slash")
        << QStringList{QStringLiteral("./lvl/")} << run << inFolder << QString();
    // Of the three names only Infantry.raw exists on disk, so the other two have to be derived
    // from the folder and not found in it.
    QTest::newRow("one file stands for its folder")
        << QStringList{QStringLiteral("lvl/Infantry.raw")} << run << inFolder << QString();
    // None of these files exists: parsing does not look for them, and a missing file is left to
    // the load. The descending names would expose a parser that sorts them.
    QTest::newRow("three files in order")
        << QStringList{QStringLiteral("c.raw"), QStringLiteral("b.raw"), QStringLiteral("a.raw")}
        << run
        << QStringList{QStringLiteral("c.raw"), QStringLiteral("b.raw"), QStringLiteral("a.raw")}
        << QString();
    QTest::newRow("segment") << QStringList{QStringLiteral("--segment"), QStringLiteral("3,4"),
                                            QStringLiteral("lvl")}
                             << run << inFolder << QStringLiteral("3,4");
    // Blanks around either number are dropped, giving 0,12. Whether segment 12 exists is not the
    // parser's question, as no level has been read yet.
    QTest::newRow("short segment, blanks")
        << QStringList{QStringLiteral("lvl"), QStringLiteral("-s"), QStringLiteral(" 0 , 12 ")}
        << run << inFolder << QStringLiteral("0,12");
    QTest::newRow("segment=") << QStringList{QStringLiteral("--segment=7,0"), QStringLiteral("lvl")}
                              << run << inFolder << QStringLiteral("7,0");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << int(TCommandLine::ShowHelp)
                          << none << QString();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")}
                             << int(TCommandLine::ShowVersion) << none << QString();

    // A single regular file is replaced by the three names in its folder. A FIFO is not a regular
    // file, so its own path is used for all three parts.
    QTest::newRow("a FIFO stands for itself")
        << QStringList{QStringLiteral("fifo")} << run
        << QStringList{QStringLiteral("fifo"), QStringLiteral("fifo"), QStringLiteral("fifo")}
        << QString();
    // The path is absolute already, so absoluteFilePath() in the check returns it unchanged.
    QTest::newRow("a device stands for itself")
        << QStringList{QStringLiteral("/dev/zero")} << run
        << QStringList{QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero"),
                       QStringLiteral("/dev/zero")}
        << QString();

    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--zoom")} << usage << none << QString();
    QTest::newRow("an empty path") << QStringList{QString()} << usage << none << QString();
    // Three paths are the right number, so it is the empty one in the middle that has to be
    // noticed.
    QTest::newRow("an empty path of three")
        << QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")} << usage << none
        << QString();
    // One path or three make a level; two and four are refused without looking at the disk.
    QTest::newRow("two paths") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << usage
                               << none << QString();
    QTest::newRow("four paths") << QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                               QStringLiteral("c"), QStringLiteral("d")}
                                << usage << none << QString();
    // 4294967296 is 2^32, one more than 32 unsigned bits hold; it must be refused and not wrap
    // round to segment 0. The others lack a number, have one too many, use the wrong separator, or
    // are negative or not numeric.
    for (const char *bad : {"3", "3,", ",4", "-1,2", "a,b", "3,4,5", "3;4", "4294967296,0", ""})
        QTest::newRow(qPrintable(QStringLiteral("segment \"%1\"").arg(QLatin1String(bad))))
            << QStringList{QStringLiteral("lvl"), QStringLiteral("--segment"), QLatin1String(bad)}
            << usage << none << QString();
    QTest::newRow("segment without a value")
        << QStringList{QStringLiteral("lvl"), QStringLiteral("--segment")} << usage << none
        << QString();
    // A segment is a place within a level, so it is an error without one, although the bare
    // command line is accepted.
    QTest::newRow("segment without a level")
        << QStringList{QStringLiteral("-s"), QStringLiteral("1,1")} << usage << none << QString();

    const int picture = TCommandLine::WritePicture;
    // Also covers the form with "=" placed after the path, so options and paths may be mixed in
    // any order.
    QTest::newRow("picture") << QStringList{QStringLiteral("--render-png"), QStringLiteral("lvl"),
                                            QStringLiteral("--segment=2,1")}
                             << picture << inFolder << QStringLiteral("2,1");
    // After "--" a name is a path, even one spelt as an option.
    QTest::newRow("picture of files named as options")
        << QStringList{QStringLiteral("--render-png"), QStringLiteral("--"),
                       QStringLiteral("--map"), QStringLiteral("--help"), QStringLiteral("-s")}
        << picture
        << QStringList{QStringLiteral("--map"), QStringLiteral("--help"), QStringLiteral("-s")}
        << QString();
    // --map's scale is its value, not a second path.
    QTest::newRow("map at a scale, on the segment")
        << QStringList{QStringLiteral("lvl"), QStringLiteral("--segment"), QStringLiteral("3,4"),
                       QStringLiteral("--map"), QStringLiteral("4")}
        << run << inFolder << QStringLiteral("3,4");
    QTest::newRow("map at a fraction")
        << QStringList{QStringLiteral("lvl"), QStringLiteral("--map"), QStringLiteral("1/8")} << run
        << inFolder << QString();
    // If 16 were not taken as the scale there would be two paths, 16 and lvl, and the row would
    // end in a usage error.
    QTest::newRow("map at a scale, before the level")
        << QStringList{QStringLiteral("--map"), QStringLiteral("16"), QStringLiteral("lvl")} << run
        << inFolder << QString();
    // 4, 16 and 1/8 are scales in the rows above; 5 is not, and it is refused rather than rounded
    // to a neighbour.
    QTest::newRow("map at a scale that is none")
        << QStringList{QStringLiteral("lvl"), QStringLiteral("--map"), QStringLiteral("5")} << usage
        << none << QString();
    QTest::newRow("picture without a level")
        << QStringList{QStringLiteral("--render-png")} << usage << none << QString();
    QTest::newRow("picture of the map")
        << QStringList{QStringLiteral("--render-png"), QStringLiteral("lvl"),
                       QStringLiteral("--map")}
        << usage << none << QString();
}

void TestOpening::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QStringList, level);
    QFETCH(QString, segment);

    // This runs for every row in the same folder. From the second row on mkfifo fails because the
    // FIFO is there already, and its result is ignored for that reason.
    QDir().mkpath(Folder(QStringLiteral("lvl")));
    WriteFile(QFile::encodeName(Folder(QStringLiteral("lvl/Infantry.raw"))).toStdString(), {1});
    ::mkfifo(QFile::encodeName(Folder(QStringLiteral("fifo"))).constData(), 0600);
    // Relative arguments are resolved against the current folder, so it is switched just for the
    // parse. It goes back before the comparisons, because a failing one returns at once and would
    // leave later tests in the wrong place.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(Dir.path()));
    const TCommandLine command =
        ParseCommandLine(QStringList{QStringLiteral("Corvane")} + arguments);
    QDir::setCurrent(before);

    QCOMPARE(int(command.Action), action);
    // A usage error carries its message and the usage in Text. Returning here keeps the level and
    // segment columns, which are empty in those rows, from being compared.
    if (action == TCommandLine::UsageError) {
        QVERIFY(command.Text.startsWith(QStringLiteral("Corvane: ")));
        QVERIFY2(command.Text.contains(QStringLiteral("Usage: ")), qPrintable(command.Text));
        return;
    }
    // Checked before the paths, so that a level which is missing or not expected fails here
    // instead of being skipped by the if below.
    QCOMPARE(command.Level.has_value(), !level.isEmpty());
    if (command.Level) {
        const QDir base(Dir.path());
        QCOMPARE(Q(command.Level->SegmentMap), base.absoluteFilePath(level[0]));
        QCOMPARE(Q(command.Level->Waypoints), base.absoluteFilePath(level[1]));
        QCOMPARE(Q(command.Level->InfoMap), base.absoluteFilePath(level[2]));
    }
    // The same pattern as for the level: presence first, then the value, written back as "x,y" to
    // match the column.
    QCOMPARE(command.Segment.has_value(), !segment.isEmpty());
    if (command.Segment)
        QCOMPARE(QStringLiteral("%1,%2").arg(command.Segment->X).arg(command.Segment->Y), segment);
}

void TestOpening::commandLineProcess_data()
{
    // Success is status 0 and a usage error is 2. An empty out or err column means that the stream
    // must stay completely silent.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // what standard output must start with
    QTest::addColumn<QString>("err"); // what standard error must start with

    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("Corvane 1.0\n") << QString();
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("Usage: ")
                          << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("Usage: ")
                        << QString();
    // The option is named without its dashes in the message, which the expected text fixes up to
    // the line break.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 2 << QString()
                                    << QStringLiteral("Corvane: Unknown option 'frobnicate'.\n");
    QTest::newRow("two paths") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 2
                               << QString() << QStringLiteral("Corvane: give one folder");
    QTest::newRow("an empty path")
        << QStringList{QString()} << 2 << QString()
        << QStringLiteral("Corvane: an empty path names no file or folder.\n");
    QTest::newRow("bad segment") << QStringList{QStringLiteral("a"), QStringLiteral("-s"),
                                                QStringLiteral("x")}
                                 << 2 << QString()
                                 << QStringLiteral("Corvane: --segment takes X,Y");
}

/* The real program, with no display at all: none of these may open a window. */
void TestOpening::commandLineProcess()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess program;
    program.setProcessEnvironment(WithoutDisplay());
    program.start(QStringLiteral(CORVANE_BINARY), arguments);
    // Also false when the program could not be started, so a wrong binary path fails here. The
    // limit of 30 seconds turns a program stuck in its event loop into a failure.
    QVERIFY(program.waitForFinished(30000));
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    if (out.isEmpty())
        QCOMPARE(stdOut, QString());
    else
        QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
    // Errors go to standard error and requested text to standard output; comparing the unused
    // stream with an empty string catches text sent to the wrong one.
    if (err.isEmpty()) {
        QCOMPARE(stdErr, QString());
    } else {
        QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
        QVERIFY(stdErr.contains(QStringLiteral("Usage: "))); // the usage follows the line
    }
}

void TestOpening::outsideTheLevelIsSaidOnStandardError_data()
{
    // The test writes a level of exponent 2, that is 2^2 = 4 segments each way, numbered 0 to 3,
    // so segment 4 is one too far. The messages count 256 cells each way, 64 to a segment; cell
    // 300 is past 255 and -7 is below 0.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("says");
    QTest::newRow("a segment") << QStringList{QStringLiteral("--segment"), QStringLiteral("4,1")}
                               << QStringLiteral("Corvane: segment 4, 1 lies outside the level of "
                                                 "4 \u00d7 4 segments (0 to 3 each way); showing "
                                                 "0, 0.\n");
    // The level is shown, and the map opens centred on the segment shown instead.
    QTest::newRow("the map's centre")
        << QStringList{QStringLiteral("--segment"), QStringLiteral("1,2"), QStringLiteral("--map"),
                       QStringLiteral("1/2@300,-7")}
        << QStringLiteral("Corvane: cell 300, -7 lies outside the level of 4 \u00d7 4 segments "
                          "(0 to 255 each way); centring the map on segment 1, 2.\n");
}

void TestOpening::outsideTheLevelIsSaidOnStandardError()
{
    QFETCH(QStringList, options);
    QFETCH(QString, says);
    Write(QStringLiteral("cli level"), MixedLevel(2, 3));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program open its window on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    // The level is given by its relative name, blank included, so the program has to start in the
    // folder that holds it.
    program.setWorkingDirectory(Dir.path());
    program.start(QStringLiteral(CORVANE_BINARY),
                  QStringList{QStringLiteral("cli level")} + options);
    QByteArray err;
    // Reading empties the process's buffer, so every poll has to append to err; a plain assignment
    // would lose the start of a message that arrives in pieces.
    QTRY_VERIFY_WITH_TIMEOUT((err += program.readAllStandardError()).contains("Corvane: "), 30000);
    // The first wait can end in the middle of the line. This one holds the comparison back until
    // the line is complete.
    QTRY_VERIFY((err += program.readAllStandardError()).endsWith('\n'));
    // The program goes on showing the level after its message and would not end by itself. Waiting
    // after the kill lets it be gone before the QProcess is destroyed.
    program.kill();
    program.waitForFinished();
    // Qt may say something of its own first (a runtime folder it had to make up).
    QCOMPARE(QString::fromUtf8(err.mid(err.indexOf("Corvane: "))), says);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

void TestOpening::openFolderOrFiles_data()
{
    QTest::addColumn<bool>("byFolder");
    QTest::newRow("folder") << true;
    QTest::newRow("three files") << false;
}

void TestOpening::openFolderOrFiles()
{
    QFETCH(bool, byFolder);
    // The folder name has a blank, an accented letter and brackets, so both ways of opening must
    // take it literally.
    const TLevelPaths paths = Write(QStringLiteral("open \u00e9 [1]"), MixedLevel(3, 7));
    const TLevelPaths given = byFolder
        ? LevelPathsInFolder(
            QFile::encodeName(Folder(QStringLiteral("open \u00e9 [1]"))).toStdString())
        : paths;
    Open(given);

    QVERIFY(frm->ScrollBarX->isEnabled() && frm->ScrollBarY->isEnabled());
    // Exponent 3 gives 2^3 = 8 segments, so the bars run from 0 to 7. The vertical bar counts the
    // other way: its value is 7 - y, and y = 0 stands at 7.
    QCOMPARE(frm->ScrollBarX->maximum(), 7);
    QCOMPARE(frm->ScrollBarY->value(), 7);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 0"));
    // Naming the folder must lead to the same three paths as naming the files, which is what a
    // later reload relies on.
    QCOMPARE(frm->LevelFiles(), std::optional<TLevelPaths>(paths));
    QVERIFY(frm->FollowingFiles());

    // The first prompt of Load maps offers the info map, as after a load through the prompts.
    TModalDriver driver;
    // Has to be set before the click, which does not return until the prompt is closed. Cancelling
    // the first prompt ends the sequence, so just one is seen.
    driver.Cancel();
    frm->btnLoad->click();
    QCOMPARE(driver.Seen.size(), 1);
    QCOMPARE(driver.Seen[0].FileNameField, QStringLiteral("InfantryInfo.raw"));
    QCOMPARE(driver.Seen[0].Directory, Folder(QStringLiteral("open \u00e9 [1]")));
}

void TestOpening::openStartsAtTheGivenSegment()
{
    const TLevelPaths paths = Write(QStringLiteral("start"), MixedLevel(3, 8));
    // The bar ends at 5 although no valueChanged is counted, so the start position must be set
    // without sending the signal.
    QSignalSpy moves(frm->ScrollBarX, &QScrollBar::valueChanged);
    frm->OpenLevel(paths, TSegmentPos{5, 2});
    QCOMPARE(frm->txtXY->text(), QStringLiteral("5, 2"));
    QCOMPARE(frm->ScrollBarX->value(), 5);
    // The vertical bar is reversed: 7 - 2 = 5 for y = 2. That both bars read 5 is a coincidence of
    // the chosen segment.
    QCOMPARE(frm->ScrollBarY->value(), 7 - 2);
    QCOMPARE(moves.count(), 0); // drawn once, at (5, 2), not first at (0, 0)
}

void TestOpening::missingFileInFolderFailsAtThatFile()
{
    const TLevelPaths good = Write(QStringLiteral("good"), MixedLevel(2, 1));
    // A level is put on view first, so the checks at the end show that a failed open takes it away
    // and stops the following, unlike a failed reload.
    Open(good);
    const TLevelPaths paths = Write(QStringLiteral("no waypoints"), MixedLevel(2, 2));
    // The folder still yields all three names, so the gap is noticed when the file is opened and
    // the message can give its full path.
    QFile::remove(Q(paths.Waypoints));

    TModalDriver driver;
    driver.CloseBox();
    Guarded([&] {
        frm->OpenLevel(LevelPathsInFolder(
            QFile::encodeName(Folder(QStringLiteral("no waypoints"))).toStdString()));
    });
    QCOMPARE(driver.Seen.size(), 1);
    QCOMPARE(driver.Seen[0].Text,
             QStringLiteral("Error opening file: ") + Q(paths.Waypoints) + QLatin1Char('.'));
    QVERIFY(!frm->ScrollBarX->isEnabled() && !frm->ScrollBarY->isEnabled());
    QVERIFY(!frm->FollowingFiles());
}

void TestOpening::reloadKeepsThePosition()
{
    const TLevelPaths paths = Write(QStringLiteral("keep"), Marked(3, 1));
    Open(paths);
    frm->ScrollBarX->setValue(6);
    // Sets y = 4 on the reversed bar: 7 - 4 = 3, the value expected again after the reload.
    frm->ScrollBarY->setValue(7 - 4);
    // F5 follows at once, before the follower's quiet time is over, so the single load counted
    // below is the key's own.
    WriteFile(paths.Waypoints, WaypointFile(Marked(3, 2)));

    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    QTest::keyClick(frm, Qt::Key_F5);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(MarkOnView(), 2);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("6, 4"));
    QCOMPARE(frm->ScrollBarX->value(), 6);
    QCOMPARE(frm->ScrollBarY->value(), 3);
}

void TestOpening::reloadOutsideTheNewLevelShowsTheOrigin()
{
    const TLevelPaths paths = Write(QStringLiteral("shrink"), MixedLevel(3, 1));
    Open(paths);
    // Segment 6 exists among 8 but not among the 4 of the smaller level. The view goes to 0, 0,
    // not to the nearest segment at 3; on the reversed bar y = 0 then reads 3.
    frm->ScrollBarX->setValue(6);
    WriteLevel(QFile::encodeName(Folder(QStringLiteral("shrink"))).toStdString(), MixedLevel(2, 1));
    frm->ReloadLevel();
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 0"));
    QCOMPARE(frm->ScrollBarX->maximum(), 3);
    QCOMPARE(frm->ScrollBarY->value(), 3);
    QCOMPARE(TfrmMain::Store().SegmentCount, 4u);
}

void TestOpening::reloadBeforeAnyLoadDoesNothing()
{
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    // No answer is prepared, because no dialog may appear; an empty Seen list proves it.
    TModalDriver driver;
    QTest::keyClick(frm, Qt::Key_F5);
    QCOMPARE(loaded.count(), 0);
    QVERIFY(driver.Seen.isEmpty());
    QVERIFY(!frm->ScrollBarX->isEnabled());
    // The text the window shows until a first level is loaded; a reload without files must not
    // touch it.
    QCOMPARE(frm->txtXY->text(), QStringLiteral("99, 99"));
}

void TestOpening::reloadBringsBackTheLevelAfterACancel()
{
    const TLevelPaths paths = Write(QStringLiteral("back"), Marked(2, 9));
    Open(paths);
    TModalDriver driver;
    driver.Cancel();
    // Cancelling the prompt empties the store and disables the bars, but the window still
    // remembers which files it had. The reload needs that, as it takes no paths.
    frm->btnLoad->click();
    QVERIFY(!frm->ScrollBarX->isEnabled());
    QVERIFY(TfrmMain::Store().Segments.Empty());

    frm->ReloadLevel(); // what F5 runs; the prompt just closed may still hold the keyboard
    QVERIFY(frm->ScrollBarX->isEnabled() && frm->ScrollBarY->isEnabled());
    QCOMPARE(MarkOnView(), 9);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 0"));
    QVERIFY(frm->FollowingFiles());
}

void TestOpening::failedReloadKeepsTheLevelOnView()
{
    const TLevelPaths paths = Write(QStringLiteral("fail"), Marked(2, 4));
    Open(paths);
    frm->ScrollBarX->setValue(2);
    TBytes info = InfoMapFile(Marked(2, 4));
    // One byte short is enough to fail. The info map is damaged while the other two files stay
    // whole, so parts already read must not replace those on view.
    info.resize(info.size() - 1);
    WriteFile(paths.InfoMap, info);

    TModalDriver driver;
    driver.CloseBox();
    QTest::keyClick(frm, Qt::Key_F5);
    QCOMPARE(driver.Seen.size(), 1);
    QCOMPARE(driver.Seen[0].Text, QStringLiteral("Error reading info file."));
    QVERIFY(frm->ScrollBarX->isEnabled());
    // Waypoints and info map are both checked, to show that the old level survives whole and is
    // not mixed with the new one. The 4 rows are 2^2.
    QCOMPARE(MarkOnView(), 4);
    QCOMPARE(TfrmMain::Store().InfoSegments.Rows(), 4u);
    frm->ScrollBarX->setValue(3); // still navigable
    QCOMPARE(frm->txtXY->text(), QStringLiteral("3, 0"));
}

/* The level on view and the one being read count together against the ceiling. */
void TestOpening::reloadNearTheCeilingIsRefusedWithTheLevelKept()
{
    // Exponent 0 gives 2^0 = 1 segment, so the load needs exactly StoreBytesPerSegment and the
    // limit can be tested to the byte. ReservedBytes plays the part of the level on view, so no
    // large level has to be built.
    const TLevelPaths paths = Write(QStringLiteral("ceiling"), EmptyLevel(0));
    TMapStore fresh;
    // Reserved plus needed comes to the limit plus 1 here, one byte too many. Further down the 1
    // is left out, the sum equals the limit, and the same load goes through.
    fresh.ReservedBytes = StoreLimitBytes() - StoreBytesPerSegment + 1;
    const QString message = ErrorOf([&] { LoadLevel(fresh, paths); });
    QVERIFY2(message.startsWith(QStringLiteral("This level is too large to reload beside the one "
                                               "on view: 1 \u00d7 1 segments need 1 MiB and the "
                                               "level on view holds ")),
             qPrintable(message));
    // The refusal comes before anything is stored, so the same store can be used for the second
    // attempt.
    QVERIFY(fresh.Segments.Empty());
    fresh.ReservedBytes = StoreLimitBytes() - StoreBytesPerSegment;
    QCOMPARE(ErrorOf([&] { LoadLevel(fresh, paths); }), QString());
}

void TestOpening::followsEverySave_data()
{
    // Writing in place keeps the same file; a rename or a delete puts a different file under the
    // name, and a watch tied to the old one would fall silent.
    QTest::addColumn<int>("how");
    QTest::newRow("written in place") << 0;
    QTest::newRow("replaced by a rename") << 1;
    QTest::newRow("deleted and written again") << 2;
}

void TestOpening::followsEverySave()
{
    QFETCH(int, how);
    const QString name = QStringLiteral("follow %1").arg(how);
    const TLevelPaths paths = Write(name, Marked(2, 0));
    Open(paths);
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    TModalDriver driver;

    // Several rounds are needed: a watch lost when the file is replaced would still report the
    // first save and miss the second.
    for (std::uint8_t mark = 1; mark <= 3; ++mark) {
        const TBytes bytes = WaypointFile(Marked(2, mark));
        if (how == 0)
            WriteFile(paths.Waypoints, bytes);
        else if (how == 1)
            ReplaceByRename(paths.Waypoints, bytes);
        else {
            QVERIFY(QFile::remove(Q(paths.Waypoints)));
            // Runs the event loop while the file is gone, so the follower can notice the gap and
            // has to sit it out without a load or an error box.
            QTest::qWait(50);
            WriteFile(paths.Waypoints, bytes);
        }
        // The count is a running total, so it has to rise by exactly one per save. An additional
        // load would upset the count or the mark of a later round.
        QTRY_COMPARE(loaded.count(), int(mark));
        QCOMPARE(MarkOnView(), mark);
    }
    QVERIFY(driver.Seen.isEmpty());
}

void TestOpening::tenSavesInARowAllFollowed()
{
    const TLevelPaths paths = Write(QStringLiteral("ten"), Marked(1, 0));
    Open(paths);
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    for (std::uint8_t mark = 1; mark <= 10; ++mark) {
        // Each file in turn, each way of saving in turn.
        const TLevel level = Marked(1, mark);
        // Odd marks replace the waypoint file, even ones write into it, so the follower has to
        // cope with the change from one way to the other.
        if (mark % 2)
            ReplaceByRename(paths.Waypoints, WaypointFile(level));
        else
            WriteFile(paths.Waypoints, WaypointFile(level));
        // Marks 3, 6 and 9 save two files back to back, and the total still has to grow by one:
        // the two changes are read together.
        if (mark % 3 == 0)
            ReplaceByRename(paths.SegmentMap, SegmentMapFile(level));
        QTRY_COMPARE(loaded.count(), int(mark));
        QCOMPARE(MarkOnView(), mark);
    }
}

void TestOpening::burstOfWritesIsReadOnce()
{
    const TLevelPaths paths = Write(QStringLiteral("burst"), Marked(2, 0));
    Open(paths);
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    for (std::uint8_t mark = 1; mark <= 6; ++mark) {
        WriteFile(paths.Waypoints, WaypointFile(Marked(2, mark)));
        WriteFile(paths.InfoMap, InfoMapFile(Marked(2, mark)));
        QTest::qWait(10); // a burst: the whole of it well inside the quiet time
    }
    QTRY_COMPARE(loaded.count(), 1);
    // The last mark shows that the single read came after the last write and not somewhere within
    // the burst.
    QCOMPARE(MarkOnView(), 6);
    // Waits longer than another quiet time, so that a second, late read would be caught by the
    // next check.
    QTest::qWait(TFileFollower::QuietMs + 200);
    QCOMPARE(loaded.count(), 1);
}

void TestOpening::missingFileIsWaitedForSilently()
{
    const TLevelPaths paths = Write(QStringLiteral("missing"), Marked(2, 0));
    Open(paths);
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    TModalDriver driver;
    // A missing file is treated as a save in progress. After more than the quiet time there is
    // still no load and no error box, and the old level can still be used.
    QVERIFY(QFile::remove(Q(paths.InfoMap)));
    QTest::qWait(TFileFollower::QuietMs + 200);
    QCOMPARE(loaded.count(), 0);
    QVERIFY(driver.Seen.isEmpty());
    QVERIFY(frm->ScrollBarX->isEnabled());

    const TLevel level = Marked(2, 5);
    // This file is complete while the info map is still missing. The load has to wait for the last
    // of the three and then show both changes at once.
    WriteFile(paths.Waypoints, WaypointFile(level));
    WriteFile(paths.InfoMap, InfoMapFile(level));
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(MarkOnView(), 5);
    QVERIFY(driver.Seen.isEmpty());
}

void TestOpening::truncatedSaveShowsTheBoxOnceAndKeepsTheLevel()
{
    const TLevelPaths paths = Write(QStringLiteral("truncated"), Marked(2, 3));
    Open(paths);
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    TModalDriver driver;
    // Prepared before the write, because the box is opened by the follower from within the event
    // loop and nothing else would close it.
    driver.CloseBox();
    TBytes map = SegmentMapFile(Marked(2, 3));
    // Half a file is present but not valid, so unlike a missing one it is read, and the failure is
    // reported.
    map.resize(map.size() / 2);
    WriteFile(paths.SegmentMap, map);
    QTRY_COMPARE(driver.Seen.size(), 1);
    QCOMPARE(driver.Seen[0].Kind, QStringLiteral("box"));
    QCOMPARE(driver.Seen[0].Text, QStringLiteral("Error reading file."));
    QTest::qWait(TFileFollower::QuietMs + 200);
    QCOMPARE(driver.Seen.size(), 1); // once for that change
    QCOMPARE(loaded.count(), 0);
    QVERIFY(frm->ScrollBarX->isEnabled());
    QCOMPARE(MarkOnView(), 3);
    // Moves off 0, 0 so that the next good save can show that the position is kept too.
    frm->ScrollBarX->setValue(1);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("1, 0"));

    // The next good save is followed as before, at the position on view.
    WriteFile(paths.SegmentMap, SegmentMapFile(Marked(2, 3)));
    WriteFile(paths.Waypoints, WaypointFile(Marked(2, 8)));
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(MarkOnView(), 8);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("1, 0"));
}

void TestOpening::noReloadWhileAModalWindowIsOpen()
{
    const TLevelPaths paths = Write(QStringLiteral("modal"), Marked(2, 0));
    Open(paths);
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    // Starts at -1 so that the later comparison with 0 also proves that the count was taken while
    // the dialog was open.
    int reloadsWhileOpen = -1;
    bool closed = false;
    // Started from a timer so that exec(), which blocks, runs inside the waiting loop below and
    // the test function itself can go on.
    QTimer::singleShot(0, frm, [&] {
        QDialog dialog(frm);
        dialog.setModal(true);
        // A timer of 0 ms fires in the dialog's own event loop, so the save happens when the
        // dialog is certainly open.
        QTimer::singleShot(0, &dialog,
                           [&] { WriteFile(paths.Waypoints, WaypointFile(Marked(2, 1))); });
        // 400 ms beyond the quiet time: a reload that was not held back would have happened and be
        // counted by now.
        QTimer::singleShot(TFileFollower::QuietMs + 400, &dialog, [&] {
            reloadsWhileOpen = loaded.count();
            dialog.accept();
        });
        dialog.exec();
        closed = true;
    });
    QTRY_VERIFY(closed);
    QCOMPARE(reloadsWhileOpen, 0);
    QTRY_COMPARE(loaded.count(), 1); // acted on once it closed
    QCOMPARE(MarkOnView(), 1);
}

/* The window's follower, seen on its own: what the window does on its Changed is a reload,
 * which reads the files and then follows them on. */
void TestOpening::saveWhileTheFilesAreReadIsFollowed()
{
    const TLevelPaths paths = Write(QStringLiteral("during"), Marked(2, 0));
    const std::vector<std::string> files{paths.SegmentMap, paths.Waypoints, paths.InfoMap};
    // A follower without a window, so the test decides what happens between the signal and the
    // next Follow(), which is the moment under test.
    TFileFollower follower;
    follower.Follow(files);
    int changed = 0;
    connect(&follower, &TFileFollower::Changed, this, [&] {
        // Another file is saved while the first change is being read.
        if (++changed == 1)
            ReplaceByRename(paths.Waypoints, WaypointFile(Marked(2, 2)));
        // Follow() is called again from within the follower's own signal. If it took the files as
        // they now stand for the known state, the save made just before would be lost and changed
        // would stop at 1.
        follower.Follow(files);
    });
    WriteFile(paths.SegmentMap, SegmentMapFile(Marked(2, 1)));
    // One signal for the segment map written here and one for the waypoints saved during the
    // first.
    QTRY_COMPARE(changed, 2);
    QTest::qWait(TFileFollower::QuietMs + 200);
    QCOMPARE(changed, 2); // the level read after that save is followed, not read again
}

void TestOpening::heldChangeWaitsForTheFilesToSettle()
{
    const TLevelPaths paths = Write(QStringLiteral("heldsave"), Marked(2, 0));
    TFileFollower follower;
    follower.Follow({paths.SegmentMap, paths.Waypoints, paths.InfoMap});
    const TBytes whole = InfoMapFile(Marked(2, 7));
    // Keeps the size of the info map at every signal, so a signal sent too early shows up as a
    // short size and a repeated one as a second entry.
    QList<qint64> sizesWhenChanged;
    connect(&follower, &TFileFollower::Changed, this,
            [&] { sizesWhenChanged << QFileInfo(Q(paths.InfoMap)).size(); });

    // A change held back by a dialog; then, while the dialog is still open, a slow save in
    // place, during which the dialog closes.
    constexpr int Chunks = 16, ChunkMs = 150;
    QFile save(Q(paths.InfoMap));
    int written = 0;
    QTimer chunk;
    chunk.setInterval(ChunkMs);
    bool closed = false;
    QTimer::singleShot(0, frm, [&] {
        QDialog dialog(frm);
        dialog.setModal(true);
        QTimer::singleShot(0, &dialog,
                           [&] { WriteFile(paths.Waypoints, WaypointFile(Marked(2, 1))); });
        // By now the waypoint change is due and held back by the dialog. Truncating the info map
        // then starts a second change before the first has been reported.
        QTimer::singleShot(TFileFollower::QuietMs + 300, &dialog, [&] {
            QVERIFY(save.open(QIODevice::WriteOnly | QIODevice::Truncate));
            chunk.start();
        });
        // The lambda holds references to locals, dialog among them. It touches dialog at the
        // eighth chunk only, while exec() is still running; later ticks come after the dialog is
        // gone and must not use it.
        connect(&chunk, &QTimer::timeout, this, [&] {
            // The division rounds down, so the last chunk takes the rest. With 100 bytes the size
            // is 6, fifteen chunks reach 90, and the last one writes 10.
            const qsizetype size = qsizetype(whole.size()) / Chunks;
            const qsizetype at = written * size;
            save.write(reinterpret_cast<const char *>(whole.data()) + at,
                       written == Chunks - 1 ? qsizetype(whole.size()) - at : size);
            // Without the flush the bytes could stay in QFile's buffer, and the file would not
            // grow step by step on disk.
            save.flush();
            // The eighth chunk closes the dialog 8 × 150 = 1200 ms into the save, with as much
            // still to come. The held change is free to go then, but the file is only half
            // written.
            if (++written == Chunks / 2)
                dialog.accept();
        });
        dialog.exec();
        closed = true;
    });
    QTRY_VERIFY(closed);
    // The whole save takes 16 × 150 = 2400 ms, and 2000 ms are added for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(written, Chunks, Chunks * ChunkMs + 2000);
    // The timer repeats, so it has to stop before another tick writes past the data or into the
    // closed file.
    chunk.stop();
    save.close();
    QTRY_VERIFY(!sizesWhenChanged.isEmpty());
    QTest::qWait(TFileFollower::QuietMs + 200);
    // One entry with the full size: both changes are reported together, and not before the slow
    // save is complete.
    QCOMPARE(sizesWhenChanged, QList<qint64>{qint64(whole.size())});
}

void TestOpening::loadMapsStopsTheFollowing()
{
    const TLevelPaths paths = Write(QStringLiteral("stop"), Marked(2, 0));
    Open(paths);
    QVERIFY(frm->FollowingFiles());
    TModalDriver driver;
    driver.Cancel();
    frm->btnLoad->click();
    // Pressing the button ends the following even though the prompt is cancelled. The write below
    // would otherwise bring back a level the user has just left.
    QVERIFY(!frm->FollowingFiles());
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    WriteFile(paths.Waypoints, WaypointFile(Marked(2, 1)));
    QTest::qWait(TFileFollower::QuietMs + 200);
    QCOMPARE(loaded.count(), 0);
    QVERIFY(TfrmMain::Store().Segments.Empty());
}

void TestOpening::folderMadeAgainIsFollowed_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted, made again, written") << QStringLiteral("rewrite");
    QTest::newRow("a whole folder moved into place") << QStringLiteral("move");
    QTest::newRow("deleted, copied from elsewhere") << QStringLiteral("copy");
    QTest::newRow("two folders deep") << QStringLiteral("deep");
}

/* The level's folder itself goes away and comes back; the following goes on after it. */
void TestOpening::folderMadeAgainIsFollowed()
{
    QFETCH(QString, how);
    // Every row gets its own top folder and spare, so what one row deletes or moves cannot disturb
    // the next.
    const QString top = QStringLiteral("again ") + how;
    const QString folder = top + QStringLiteral("/level");
    const TLevelPaths paths = Write(folder, Marked(2, 0));
    Open(paths);
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    TModalDriver driver;

    const QString spare = Folder(QStringLiteral("spare ") + how);
    // The spare lies outside the folder to be deleted and carries mark 1, which tells the new
    // level from the old one with mark 0.
    Write(QStringLiteral("spare ") + how, Marked(2, 1));
    if (how == QLatin1String("move")) {
        // No wait between removal and rename: the folder is a different one under the same name,
        // and the follower may never see it missing.
        QVERIFY(QDir(Folder(folder)).removeRecursively());
        QVERIFY(QDir().rename(spare, Folder(folder)));
    } else {
        // In the deep row the parent goes too, so a follower that watches just the folder above
        // the level would have nothing left to watch.
        const QString gone = how == QLatin1String("deep") ? top : folder;
        QVERIFY(QDir(Folder(gone)).removeRecursively());
        // Lets the follower run while the folder is absent, so it meets the gap itself and not
        // just its result.
        QTest::qWait(50);
        QVERIFY(QDir().mkpath(Folder(folder)));
        if (how == QLatin1String("copy")) {
            for (const QString &name : QDir(spare).entryList(QDir::Files))
                QVERIFY(QFile::copy(spare + QLatin1Char('/') + name,
                                    Folder(folder) + QLatin1Char('/') + name));
        } else {
            Write(folder, Marked(2, 1));
        }
    }
    // The files come back one after another, yet one load is expected, since the follower waits
    // for a complete and quiet set.
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(MarkOnView(), 1);

    // And the folder made again is followed from then on.
    WriteFile(paths.Waypoints, WaypointFile(Marked(2, 2)));
    QTRY_COMPARE(loaded.count(), 2);
    QCOMPARE(MarkOnView(), 2);
    QVERIFY(driver.Seen.isEmpty());
}

/* The usual atomic switch of a link to a folder: the level it now names is shown, then followed. */
void TestOpening::linkPointedElsewhereIsFollowed()
{
    Write(QStringLiteral("switch/one"), Marked(2, 0));
    Write(QStringLiteral("switch/two"), Marked(2, 4));
    const QString link = Folder(QStringLiteral("switch/current"));
    // The target is relative, so it is resolved from the link's own folder, switch.
    QVERIFY(QFile::link(QStringLiteral("one"), link));
    Open(LevelPathsInFolder(QFile::encodeName(link).toStdString()));
    QCOMPARE(MarkOnView(), 0);
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);

    QVERIFY(QFile::link(QStringLiteral("two"), link + QStringLiteral(".new")));
    // std::rename replaces an existing name in one step, while QFile::rename refuses to. The link
    // is therefore never missing during the switch, and the files under it change although none of
    // them was written.
    QCOMPARE(std::rename(QFile::encodeName(link + QStringLiteral(".new")).constData(),
                         QFile::encodeName(link).constData()),
             0);
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(MarkOnView(), 4);

    // Now the new target is the one followed, and the old one is let be.
    WriteFile(QFile::encodeName(Folder(QStringLiteral("switch/one/Infantry.raw"))).toStdString(),
              WaypointFile(Marked(2, 9)));
    // Past the quiet time: a follower still tied to the old target would have loaded mark 9 by
    // now.
    QTest::qWait(TFileFollower::QuietMs + 200);
    QCOMPARE(loaded.count(), 1);
    WriteFile(QFile::encodeName(Folder(QStringLiteral("switch/two/Infantry.raw"))).toStdString(),
              WaypointFile(Marked(2, 5)));
    QTRY_COMPARE(loaded.count(), 2);
    QCOMPARE(MarkOnView(), 5);
}

/* From the argument's bytes to open(), and the following too, for a name that is not UTF-8. */
void TestOpening::nameThatIsNotUtf8()
{
    // The bytes 0xff and 0xfe occur in no valid UTF-8 text, so a lossy conversion on the way would
    // lead to a different name and the level would not be found.
    const std::string name = "bad\xff\xfename";
    // Put together as bytes and created with mkdir; Write() goes through QString and is not used
    // here.
    const std::string folder = QFile::encodeName(Dir.path()).toStdString() + '/' + name;
    QCOMPARE(::mkdir(folder.c_str(), 0755), 0);
    // QTemporaryDir cannot spell the name to remove it.
    const auto remove = qScopeGuard([&] { std::filesystem::remove_all(folder); });
    const TLevelPaths written = WriteLevel(folder, Marked(2, 0));

    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(Dir.path()));
    // argv holds pointers to writable characters, so the argument needs a copy of its own that
    // outlives the call.
    std::string argument = name;
    char *argv[] = {const_cast<char *>("Corvane"), argument.data()};
    const TCommandLine command = ParseCommandLine(SystemArguments(2, argv));
    QDir::setCurrent(before);
    QVERIFY(command.Level);
    // Compared with the paths written directly from bytes, so every step from the argument to the
    // absolute path must keep the odd bytes.
    QCOMPARE(*command.Level, written);

    Open(*command.Level);
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    WriteFile(written.Waypoints, WaypointFile(Marked(2, 6)));
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(MarkOnView(), 6);
}

void TestOpening::drop_data()
{
    QTest::addColumn<QStringList>("items"); // inside the level's folder; "." is the folder
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the folder") << QStringList{QStringLiteral(".")} << true;
    // Given in a different order from the one the level needs: dropped files are told apart by
    // their names, not by their order.
    QTest::newRow("the three files")
        << QStringList{QStringLiteral("InfantryInfo.raw"), QStringLiteral("Infantry1Level0Map.raw"),
                       QStringLiteral("Infantry.raw")}
        << true;
    QTest::newRow("two files") << QStringList{QStringLiteral("Infantry1Level0Map.raw"),
                                              QStringLiteral("Infantry.raw")}
                               << false;
    QTest::newRow("one file") << QStringList{QStringLiteral("Infantry.raw")} << false;
    // Three items but only two different names, so counting the items would not be enough to
    // refuse this.
    QTest::newRow("a name twice") << QStringList{QStringLiteral("Infantry.raw"),
                                                 QStringLiteral("Infantry.raw"),
                                                 QStringLiteral("InfantryInfo.raw")}
                                  << false;
    QTest::newRow("another name") << QStringList{QStringLiteral("Infantry1Level0Map.raw"),
                                                 QStringLiteral("Infantry.raw"),
                                                 QStringLiteral("other.raw")}
                                  << false;
}

void TestOpening::drop()
{
    QFETCH(QStringList, items);
    QFETCH(bool, accepted);
    const TLevelPaths paths = Write(QStringLiteral("drop"), MixedLevel(1, 4));
    // This file really exists, so the row with another name is refused for the name and not
    // because the file is missing.
    WriteFile(QFile::encodeName(Folder(QStringLiteral("drop/other.raw"))).toStdString(), {0});
    QList<QUrl> urls;
    for (const QString &item : items)
        urls.append(
            QUrl::fromLocalFile(QDir(Folder(QStringLiteral("drop"))).absoluteFilePath(item)));
    QMimeData data;
    data.setUrls(urls);

    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    TModalDriver driver;
    const QPoint at(500, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the answer can be read from the event
    // straight away.
    QApplication::sendEvent(frm, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // Sent even when the enter event was refused, which a real drag would not do, so the drop has
    // to judge the items by itself.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frm, &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    if (accepted) {
        // The load may come after the drop event has returned, so the count is waited for and not
        // read at once.
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(frm->LevelFiles(), std::optional<TLevelPaths>(paths));
    } else {
        // Gives a load put off to the event loop the chance to happen, so that the count of 0
        // means something.
        QTest::qWait(50);
        QCOMPARE(loaded.count(), 0);
    }
    QVERIFY(driver.Seen.isEmpty());
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated .moc has to be included
// here; without it the test would not link.
CORVANE_APP_TEST_MAIN(TestOpening)
#include "tst_opening.moc"
