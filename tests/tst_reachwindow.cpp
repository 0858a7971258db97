#include "AppTestMain.h"
#include "LevelCells.h"
#include "Main.h"
#include "ModalDriver.h"
#include "ReachText.h"
#include "ReachWindow.h"
#include "TestSupport.h"
#include "UserKeys.h"

#include "FindWindow.h"
#include "MapCanvas.h"
#include "Overview.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

/*
 * The Reach window (Ctrl+R) and F8 on a level whose problems are known by construction:
 * its summary and table, its check boxes, the steps through the problems round the ends,
 * and the work stopped and started again when the level is reloaded or emptied under it.
 */
class TestReachWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsTheProblems();
    void theCheckBoxesChangeTheRules();
    void f8StepsThroughTheProblemsRoundTheEnds();
    void f8SaysWhyTheReachCannotBeWorkedOut();
    void countsInThousands();
    void aReloadStopsTheWorkAndStartsItAgain();
    void emptyingTheStoreStopsTheWork();

private:
    /* Ctrl+R from the main window, then waits for the reach; the window, or null. */
    TfrmReach *Open();
    bool WaitForReach() const;
    QStringList Rows() const;
    QString At() const;
    QString Expected(TReachOptions options) const;

    QTemporaryDir Dir;
    TLevelCells Cells{2};
    TLevelPaths Paths;
    TfrmMain *frm = nullptr;
};

void TestReachWindow::initTestCase()
{
    QVERIFY(Dir.isValid());
    // 4 × 4 segments, all open. Two waypoints in the open: the main region.
    Cells.Waypoint(5, 5, 1);
    Cells.Waypoint(3 * 64 + 40, 3 * 64 + 40, 1);
    // A box sealed by a wall in segment (1, 2): its waypoint is apart, in 9 × 9 cells.
    for (int i = 10; i <= 20; ++i)
        for (const auto &[x, y] : {std::pair{i, 10}, {i, 20}, {10, i}, {20, i}})
            Cells.Set(64 + x, 2 * 64 + y);
    Cells.Waypoint(64 + 15, 2 * 64 + 15, 2);
    // Another in segment (0, 3), a one-cell pocket.
    for (const auto &[x, y] : {std::pair{29, 30}, {31, 30}, {30, 29}, {30, 31}})
        Cells.Set(x, 3 * 64 + y);
    Cells.Waypoint(30, 3 * 64 + 30, 3);
    // Two waypoints on set cells of segment (2, 0): blocked.
    Cells.Set(2 * 64 + 20, 30);
    Cells.Waypoint(2 * 64 + 20, 30, 3);
    Cells.Set(2 * 64 + 7, 7);
    Cells.Waypoint(2 * 64 + 7, 7, 4);
    Paths = WriteLevel(QFile::encodeName(Dir.path()).toStdString(), Cells.Level);
}

void TestReachWindow::init()
{
    frm = new TfrmMain;
    frm->show();
    QVERIFY(ActivateWindow(frm));
    frm->OpenLevel(Paths);
    QVERIFY(frm->CurrentSegment().has_value());
}

void TestReachWindow::cleanup()
{
    delete frm;
    frm = nullptr;
}

TfrmReach *TestReachWindow::Open()
{
    if (!ActivateWindow(frm) || !PressKey(Qt::Key_R, Qt::ControlModifier) || !frm->frmReach
        || !QTest::qWaitForWindowExposed(frm->frmReach) || !WaitForReach())
        return nullptr;
    return frm->frmReach;
}

bool TestReachWindow::WaitForReach() const
{
    return QTest::qWaitFor([this] { return frm->LevelReach() != nullptr; }, 20000);
}

QStringList TestReachWindow::Rows() const
{
    QStringList rows;
    const QAbstractItemModel *model = frm->frmReach->Table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QLatin1Char(' ')).trimmed();
    }
    return rows;
}

QString TestReachWindow::At() const
{
    const std::optional<TSegmentPos> at = frm->CurrentSegment();
    return at ? QStringLiteral("%1,%2").arg(at->X).arg(at->Y) : QString();
}

QString TestReachWindow::Expected(TReachOptions options) const
{
    return QString::fromStdString(ReachSummaryText(*WorkOutReach(Cells.Store(), options)));
}

void TestReachWindow::listsTheProblems()
{
    TfrmReach *reach = Open();
    QVERIFY(reach);
    QCOMPARE(reach->windowTitle(), QStringLiteral("Reach"));
    // 65,536 cells less the box (40 of wall, 81 inside), the pocket (4 and 1) and the two
    // blocked.
    QCOMPARE(reach->Summary->text(),
             QStringLiteral("6 waypoints: 2 in the main region of 65,408 cells, 2 apart in 2 "
                            "other regions, 2 on blocked cells; 0 open cells in 0 segments no "
                            "waypoint reaches"));
    QVERIFY(!reach->Progress->isVisible());
    // Top row first: the pocket in (0, 3), the box in (1, 2), the blocked ones in (2, 0).
    QCOMPARE(Rows(),
             (QStringList{QStringLiteral("apart 0 3 3 30 222 1 1"),
                          QStringLiteral("apart 1 2 2 79 143 81 1"),
                          QStringLiteral("blocked 2 0 3 148 30"),
                          QStringLiteral("blocked 2 0 4 135 7")}));
    // A click, or Return on a row, shows its segment.
    const QAbstractItemModel *model = reach->Table->model();
    QTest::mouseClick(reach->Table->viewport(), Qt::LeftButton, {},
                      reach->Table->visualRect(model->index(1, 0)).center());
    QCOMPARE(At(), QStringLiteral("1,2"));
    QVERIFY(ActivateWindow(reach));
    QCOMPARE(QApplication::focusWidget(), reach->Table);
    QVERIFY(PressKey(Qt::Key_Down));
    QVERIFY(PressKey(Qt::Key_Return));
    QCOMPARE(At(), QStringLiteral("2,0"));
    // The table follows the segment on view: F8 goes round to the first row's.
    QVERIFY(PressKey(Qt::Key_F8));
    QCOMPARE(At(), QStringLiteral("0,3"));
    QCOMPARE(reach->Table->currentIndex().row(), 0);
    // A click on a segment's second row shows it, and that row stays the current one.
    QTest::mouseClick(reach->Table->viewport(), Qt::LeftButton, {},
                      reach->Table->visualRect(model->index(3, 0)).center());
    QCOMPARE(At(), QStringLiteral("2,0"));
    QCOMPARE(reach->Table->currentIndex().row(), 3);
    // Tab leaves the table for the check boxes, round the window's controls.
    QVERIFY(PressKey(Qt::Key_Tab));
    QCOMPARE(QApplication::focusWidget(), reach->OpenSet);
    QVERIFY(PressKey(Qt::Key_Escape));
    QTRY_VERIFY(!reach->isVisible());
}

void TestReachWindow::theCheckBoxesChangeTheRules()
{
    TfrmReach *reach = Open();
    QVERIFY(reach);
    QVERIFY(ActivateWindow(reach));
    // From the first control, as Tab takes a person through them.
    reach->OpenSet->setFocus();
    QVERIFY(PressKey(Qt::Key_Space));
    QVERIFY(reach->OpenSet->isChecked());
    QVERIFY(WaitForReach());
    QCOMPARE(reach->Summary->text(), Expected({true, false}));
    // Named where the boxes are out of sight: in a list of windows, say.
    QCOMPARE(reach->windowTitle(), QStringLiteral("Reach (set cells open)"));
    QVERIFY(PressKey(Qt::Key_Tab));
    QCOMPARE(QApplication::focusWidget(), reach->Diagonal);
    QVERIFY(PressKey(Qt::Key_Space));
    QVERIFY(WaitForReach());
    QCOMPARE(reach->Summary->text(), Expected({true, true}));
    QCOMPARE(reach->windowTitle(), QStringLiteral("Reach (set cells open, diagonal moves)"));
    QCOMPARE(frm->LevelReach()->Options, (TReachOptions{true, true}));
    // With set cells open, the walls are the regions: every waypoint in the open is blocked.
    QVERIFY(Rows().size() >= 4);

    // Find's reach quantities follow the same rules: the segments the table lists blocked.
    QStringList blocked;
    for (const TReachProblem &problem : frm->LevelReach()->Problems)
        if (const QString at =
                QStringLiteral("%1 %2").arg(problem.Segment.X).arg(problem.Segment.Y);
            problem.Blocked && !blocked.contains(at))
            blocked << at;
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_F, Qt::ControlModifier));
    QVERIFY(frm->frmFind && ActivateWindow(frm->frmFind));
    QVERIFY(TypeText(QStringLiteral("blocked > 0")));
    QVERIFY(PressKey(Qt::Key_Return));
    const QAbstractItemModel *found = frm->frmFind->Table->model();
    QStringList listed;
    for (int row = 0; row < found->rowCount(); ++row)
        listed << found->index(row, 0).data().toString() + QLatin1Char(' ')
                + found->index(row, 1).data().toString();
    QCOMPARE(listed, blocked);
    QVERIFY2(frm->frmFind->Count->text().endsWith(
                 QStringLiteral(" (reach: set cells open, diagonal moves)")),
             qPrintable(frm->frmFind->Count->text()));
    // And again, at once, as the rules change back.
    QVERIFY(ActivateWindow(reach));
    reach->Diagonal->setFocus();
    QVERIFY(PressKey(Qt::Key_Space));
    reach->OpenSet->setFocus();
    QVERIFY(PressKey(Qt::Key_Space));
    QCOMPARE(frm->LevelFinding().Matches(), (std::vector<TSegmentPos>{{2, 0}}));
}

void TestReachWindow::f8StepsThroughTheProblemsRoundTheEnds()
{
    // Before the reach is known: the key works it out, saying so where the user looks (the
    // busy cursor, the map's status line), then goes.
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_M, Qt::ControlModifier));
    QVERIFY(frm->frmOverview);
    QVERIFY(ActivateWindow(frm));
    QCOMPARE(frm->LevelReach(), nullptr);
    QVERIFY(PressKey(Qt::Key_F8));
    QCOMPARE(frm->cursor().shape(), Qt::BusyCursor);
    QCOMPARE(frm->frmOverview->cursor().shape(), Qt::BusyCursor);
    QVERIFY2(frm->frmOverview->Status->text().endsWith(QStringLiteral(", reach being worked out")),
             qPrintable(frm->frmOverview->Status->text()));
    QTRY_COMPARE(At(), QStringLiteral("2,0"));
    QCOMPARE(frm->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(frm->frmOverview->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!frm->frmOverview->Status->text().contains(QStringLiteral("reach")));
    const struct {
        Qt::KeyboardModifiers Modifiers;
        const char *To;
    } steps[] = {{{}, "0,3"}, // round the end
                 {{}, "1,2"},
                 {{}, "2,0"},
                 {Qt::ShiftModifier, "1,2"},
                 {Qt::ShiftModifier, "0,3"},
                 {Qt::ShiftModifier, "2,0"}}; // round the start
    for (const auto &step : steps) {
        QVERIFY(PressKey(Qt::Key_F8, step.Modifiers));
        QCOMPARE(At(), QString::fromLatin1(step.To));
    }
}

namespace {

/* While it stands, this process may map only headroom bytes more than it has mapped. */
class TAddressSpaceCap {
public:
    explicit TAddressSpaceCap(rlim_t headroom)
    {
        ::getrlimit(RLIMIT_AS, &Before);
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        const rlimit cap{pages * rlim_t(::sysconf(_SC_PAGESIZE)) + headroom, Before.rlim_max};
        ::setrlimit(RLIMIT_AS, &cap);
    }
    ~TAddressSpaceCap() { ::setrlimit(RLIMIT_AS, &Before); }
    TAddressSpaceCap(const TAddressSpaceCap &) = delete;
    TAddressSpaceCap &operator=(const TAddressSpaceCap &) = delete;

private:
    rlimit Before{};
};

} // namespace

/* F8 that waited for a reach that does not fit in memory says why it goes nowhere. */
void TestReachWindow::f8SaysWhyTheReachCannotBeWorkedOut()
{
    if (UnderAddressSanitizer)
        QSKIP("AddressSanitizer reserves more address space than any limit lets through");
    // 256 × 256 open segments: the reach needs 32 MiB for the cells it reached alone.
    QTemporaryDir dir;
    TLevelCells large(8);
    large.Waypoint(5, 5, 1);
    large.Set(70, 70);
    large.Waypoint(70, 70, 2);
    const TLevelPaths paths = WriteLevel(QFile::encodeName(dir.path()).toStdString(), large.Level);
    frm->OpenLevel(paths);
    QVERIFY(ActivateWindow(frm));
    TModalDriver driver;
    driver.CloseBox();
    {
        const TAddressSpaceCap cap(24u << 20);
        QVERIFY(PressKey(Qt::Key_F8));
        QVERIFY(QTest::qWaitFor([&] { return driver.Done(); }, 20000));
    }
    QCOMPARE(driver.Seen.size(), qsizetype(1));
    QCOMPARE(driver.Seen[0].Text,
             QString::fromUtf8("Not enough memory to work out the reach of this level of 256 "
                               "\u00d7 256 segments."));
    QCOMPARE(At(), QStringLiteral("0,0"));
    QCOMPARE(frm->cursor().shape(), Qt::ArrowCursor);
    // With the memory back, the key tries again, and goes.
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_F8));
    QTRY_COMPARE(At(), QStringLiteral("1,1"));
}

/* The table's counts as the summary line has them. */
void TestReachWindow::countsInThousands()
{
    // A wall across the level at cell row 100: the 100 rows below it are a region apart (the
    // first waypoint in reading order, the top row first, is above).
    QTemporaryDir dir;
    TLevelCells cells(2);
    for (int x = 0; x < 256; ++x)
        cells.Set(x, 100);
    cells.Waypoint(10, 10, 1);
    cells.Waypoint(5, 120, 2);
    const TLevelPaths paths = WriteLevel(QFile::encodeName(dir.path()).toStdString(), cells.Level);
    frm->OpenLevel(paths);
    QVERIFY(Open());
    QCOMPARE(Rows(), (QStringList{QStringLiteral("apart 0 0 1 10 10 25,600 1")}));
}

void TestReachWindow::aReloadStopsTheWorkAndStartsItAgain()
{
    // A level large enough that the reach is still being worked out when F5 comes.
    QTemporaryDir dir;
    TLevelCells large(7);
    large.Waypoint(5, 5, 1);
    large.Waypoint(100 * 64 + 5, 100 * 64 + 5, 1);
    const TLevelPaths paths = WriteLevel(QFile::encodeName(dir.path()).toStdString(), large.Level);
    frm->OpenLevel(paths);
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_R, Qt::ControlModifier));
    QVERIFY(frm->frmReach);
    QVERIFY(frm->WorkingOutReach());
    // Sealed in a box since: apart.
    for (int i = 0; i <= 10; ++i)
        for (const auto &[x, y] : {std::pair{i, 0}, {i, 10}, {0, i}, {10, i}})
            large.Set(100 * 64 + x, 100 * 64 + y);
    WriteFile(paths.SegmentMap, SegmentMapFile(large.Level));
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_F5));
    QVERIFY(WaitForReach());
    QCOMPARE(frm->frmReach->Summary->text(),
             QString::fromStdString(ReachSummaryText(*WorkOutReach(large.Store(), {}))));
    QCOMPARE(frm->LevelReach()->Apart, std::uint64_t(1));
}

void TestReachWindow::emptyingTheStoreStopsTheWork()
{
    QTemporaryDir dir;
    TLevelCells large(7);
    large.Waypoint(5, 5, 1);
    const TLevelPaths paths = WriteLevel(QFile::encodeName(dir.path()).toStdString(), large.Level);
    frm->OpenLevel(paths);
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_R, Qt::ControlModifier));
    QVERIFY(frm->WorkingOutReach());
    {
        TModalDriver driver;
        driver.Cancel();
        frm->btnLoadClick(); // empties the store, then the prompt is cancelled
    }
    QVERIFY(!frm->WorkingOutReach());
    QCOMPARE(frm->LevelReach(), nullptr);
    QCOMPARE(frm->frmReach->Summary->text(),
             QStringLiteral("No level on view: its reach will be shown here."));
    QCOMPARE(frm->frmReach->Table->model()->rowCount(), 0);
    // F5 brings the level back, and its reach with it.
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_F5));
    QVERIFY(WaitForReach());
    QCOMPARE(frm->frmReach->Summary->text(),
             QString::fromStdString(ReachSummaryText(*WorkOutReach(large.Store(), {}))));
}

CORVANE_APP_TEST_MAIN(TestReachWindow)
#include "tst_reachwindow.moc"
