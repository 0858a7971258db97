/*
 * Drives the level viewer's main window with real key, mouse and tooltip events, and calls the tip
 * and overview functions directly on stores built in memory. One 8 x 8 level is written to a
 * temporary directory at the start, and each test gets a fresh window that has to open it before
 * there is a position to move. Expected values come from the level kept in memory or from literal
 * strings, so window and data are checked against each other. Modal dialogs are answered by
 * helpers that must be armed before the key or click that opens the dialog.
 */
#include "AppTestMain.h"
#include "Controls.h"
#include "GoToDialog.h"
#include "Image.h"
#include "Main.h"
#include "ModalDriver.h"
#include "Overview.h"
#include "Panel.h"
#include "TestSupport.h"
#include "Tips.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolTip>

#include <functional>

/*
 * Finding one's way in a level: the keys, the go-to dialog, the tooltips of the views,
 * the clipboard and the overview's picture (its window is tst_mapwindow's).
 */
class TestFinding : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these three by name: initTestCase runs once before the rest, init and cleanup
    // around each test function and, for a data-driven one, around each of its rows. A slot ending
    // in _data feeds the slot of the same name without that ending.
    void initTestCase();
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void buttonStillPressesWithSpaceAndReturn();
    void keysBeforeALoadMoveNothing();
    void everyMoveIsPaintedBeforeTheNext();

    void goToAccept();
    void goToCancel();
    void goToBeforeALoadDoesNothing();

    void tips_data();
    void tips();
    void viewTipsFollowThePosition();
    void noTipWhileTheBarsAreDisabled();

    void copy();

    void overviewCells_data();
    void overviewCells();
    void overviewGreys_data();
    void overviewGreys();

private:
    void LoadLevel8();
    void MoveTo(std::uint32_t x, std::uint32_t y);
    /* Answers the next go-to dialog with answer, once it is up. */
    void OnGoTo(std::function<void(TGoToDialog *)> answer);

    // Holds the written level files for the whole run; the directory is removed when the test
    // object is destroyed.
    QTemporaryDir Dir;
    // The same content as the files, kept so that tests can work out expected cells and labels
    // without asking the window.
    TLevel Level8;
    TLevelPaths Paths8;
    // Owned by the test: created in init, deleted in cleanup, null in between.
    TfrmMain *frm = nullptr;
};

namespace {

/* A 2 × 2 level whose segment (1, 0) holds one set cell at column 7, row 5, waypoints 1
 * and 3 on that cell (3 with its top bits set), waypoint 2 absent, waypoint 4 at column
 * 1, row 0, and info value 2 at column 3, row 2. */
TMapStore TipStore()
{
    TMapStore store;
    store.SegmentCount = 2;
    store.Segments.Resize(2);
    store.WaypointSegments.Resize(2);
    store.InfoSegments.Resize(2);
    // Eight bytes a row, lowest bit leftmost: row 5 starts at byte 40, and 0x80 is bit 7 of that
    // byte, so column 7. The first index is the segment's y, the second its x.
    store.Segments[0][1][8 * 5 + 0] = 0x80;
    TWaypointRecord &rec = store.WaypointSegments[0][1];
    rec.WP[0] = {7, 5};
    // The low six bits of both bytes are 0, so a reader that masked them without noticing the
    // absence would put waypoint 2 on cell 0, 0. The row "absent waypoint's cell" checks that it
    // is not listed there.
    rec.WP[1] = {0x40, 0x80};
    // 0xC7 & 0x3F = 7 and 0x45 & 0x3F = 5, the same cell as waypoint 1.
    rec.WP[2] = {0xC7, 0x45};
    rec.WP[3] = {1, 0};
    store.InfoSegments[0][1][32 * 2 + 3] = 2;
    store.InfoSegments[0][1][0] = 3;
    return store;
}

// Reads a cell straight from the level, independently of the drawing and tip code under test.
// Segments lie row by row from y = 0, and each holds 64 x 64 bits: column 10, row 43 is byte 8 *
// 43 + 1 = 345, bit 2. Nothing is range-checked, so x and y must be below level.Count and r and c
// within 0 to 63.
bool SegmentBitOf(const TLevel &level, std::uint32_t x, std::uint32_t y, int r, int c)
{
    const TSegmentBits &bits = level.Segments[y * level.Count + x];
    return (bits[8 * r + c / 8] >> (c % 8)) & 1;
}

} // namespace

void TestFinding::initTestCase()
{
    QVERIFY(Dir.isValid());
    // The first argument is an exponent: 3 gives 2^3 = 8 segments a side, so valid positions run
    // from 0 to 7. The limits in the key, go-to and tip tests rest on this.
    Level8 = MixedLevel(3, 21);
    Paths8 = WriteLevel(QFile::encodeName(Dir.path()).toStdString(), Level8);
}

void TestFinding::init()
{
    frm = new TfrmMain;
    frm->show();
    frm->activateWindow(); // the keys are the window's: it must be the active one
    QVERIFY(QTest::qWaitForWindowActive(frm));
}

void TestFinding::cleanup()
{
    // Takes the window's children along, among them a poll timer from OnGoTo that has not fired
    // its answer.
    delete frm;
    frm = nullptr;
}

// Opens the level from its paths, with no file dialog. The tests that follow it rely on the
// position then being 0, 0. It returns void because QVERIFY leaves its function with a plain
// return on failure.
void TestFinding::LoadLevel8()
{
    frm->OpenLevel(Paths8);
    QVERIFY(frm->CurrentSegment().has_value());
}

// Sets a starting position and checks that it was reached, so that a later mismatch is down to the
// action under test.
void TestFinding::MoveTo(std::uint32_t x, std::uint32_t y)
{
    frm->MoveTo(x, y);
    QCOMPARE(frm->CurrentSegment(), std::optional<TSegmentPos>(TSegmentPos{x, y}));
}

// Has to be called before the shortcut is sent: the key click does not return until the dialog is
// closed, and the timer fires from the dialog's own event loop. Polling skips ticks until a
// visible TGoToDialog is the active modal widget.
void TestFinding::OnGoTo(std::function<void(TGoToDialog *)> answer)
{
    auto *poll = new QTimer(frm);
    connect(poll, &QTimer::timeout, frm, [poll, answer] {
        auto *dialog = qobject_cast<TGoToDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // deleteLater, since the timer is still emitting the signal that runs this code. Stopping
        // it before the answer keeps a second tick from answering again should the answer process
        // events.
        poll->deleteLater();
        poll->stop();
        answer(dialog);
    });
    poll->start(5);
}

void TestFinding::keys_data()
{
    QTest::addColumn<QString>("focus"); // "button", "x" or "y"
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");

    // The middle leaves room for a single step either way, while Ctrl moves by four: 3 + 4 = 7
    // just fits, and 3 - 4 is clamped to 0. Rows are numbered from the bottom, so Up raises y.
    const QPoint mid(3, 3);
    const QString button = QStringLiteral("button"), x = QStringLiteral("x"),
                  y = QStringLiteral("y");
    QTest::newRow("button Left") << button << int(Qt::Key_Left) << false << mid << QPoint(2, 3);
    QTest::newRow("button Right") << button << int(Qt::Key_Right) << false << mid << QPoint(4, 3);
    QTest::newRow("button Up is the row above")
        << button << int(Qt::Key_Up) << false << mid << QPoint(3, 4);
    QTest::newRow("button Down") << button << int(Qt::Key_Down) << false << mid << QPoint(3, 2);
    // Where from equals to, the key must be absorbed without a move; keys() then expects no
    // valueChanged at all.
    QTest::newRow("button Left at the edge")
        << button << int(Qt::Key_Left) << false << QPoint(0, 5) << QPoint(0, 5);
    QTest::newRow("button Up at the top")
        << button << int(Qt::Key_Up) << false << QPoint(2, 7) << QPoint(2, 7);
    QTest::newRow("button Ctrl+Left, clamped")
        << button << int(Qt::Key_Left) << true << mid << QPoint(0, 3);
    QTest::newRow("button Ctrl+Up") << button << int(Qt::Key_Up) << true << mid << QPoint(3, 7);
    QTest::newRow("button Ctrl+Down at the bottom")
        << button << int(Qt::Key_Down) << true << QPoint(5, 0) << QPoint(5, 0);
    QTest::newRow("bar x Ctrl+Right") << x << int(Qt::Key_Right) << true << mid << QPoint(7, 3);
    // With Ctrl the arrow's direction decides, not the bar that has the focus: on the x bar,
    // Ctrl+Down takes y from 6 to 2 and leaves x alone.
    QTest::newRow("bar x Ctrl+Down")
        << x << int(Qt::Key_Down) << true << QPoint(1, 6) << QPoint(1, 2);
    QTest::newRow("bar y Ctrl+Left")
        << y << int(Qt::Key_Left) << true << QPoint(6, 1) << QPoint(2, 1);
    QTest::newRow("bar y Ctrl+Up, clamped")
        << y << int(Qt::Key_Up) << true << QPoint(0, 5) << QPoint(0, 7);
    // The bars' own keys, as they were.
    QTest::newRow("bar x Left") << x << int(Qt::Key_Left) << false << mid << QPoint(2, 3);
    QTest::newRow("bar x Down steps right")
        << x << int(Qt::Key_Down) << false << mid << QPoint(4, 3);
    QTest::newRow("bar y Up") << y << int(Qt::Key_Up) << false << mid << QPoint(3, 4);
    QTest::newRow("bar y Right steps down")
        << y << int(Qt::Key_Right) << false << mid << QPoint(3, 2);
    QTest::newRow("bar y PageUp") << y << int(Qt::Key_PageUp) << false << mid << QPoint(3, 7);
}

void TestFinding::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, ctrl);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);

    LoadLevel8();
    MoveTo(std::uint32_t(from.x()), std::uint32_t(from.y()));
    // The cast gives the conditional's branches a common type, as a button and a scroll bar
    // pointer have none of their own.
    QWidget *target = focus == QStringLiteral("button") ? static_cast<QWidget *>(frm->btnLoad)
        : focus == QStringLiteral("x")                  ? frm->ScrollBarX
                                                        : frm->ScrollBarY;
    target->setFocus();
    QVERIFY(target->hasFocus());

    // The spies start after MoveTo, so the signals of the starting move are not counted. Each row
    // changes at most one coordinate, which is why the sum of both bars is 0 or 1.
    QSignalSpy runsX(frm->ScrollBarX, &QScrollBar::valueChanged);
    QSignalSpy runsY(frm->ScrollBarY, &QScrollBar::valueChanged);
    QTest::keyClick(target, Qt::Key(key), ctrl ? Qt::ControlModifier : Qt::NoModifier);
    QCOMPARE(frm->CurrentSegment(),
             std::optional<TSegmentPos>(TSegmentPos{std::uint32_t(to.x()), std::uint32_t(to.y())}));
    QCOMPARE(frm->txtXY->text(), PositionText(std::uint32_t(to.x()), std::uint32_t(to.y())));
    QCOMPARE(runsX.count() + runsY.count(), from == to ? 0 : 1); // one handler run a move
    QVERIFY(target->hasFocus());
}

// The arrow handling on the button must not swallow the keys that press it. A press is recognised
// by the file dialog it opens.
void TestFinding::buttonStillPressesWithSpaceAndReturn()
{
    LoadLevel8();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        frm->btnLoad->setFocus();
        TModalDriver driver;
        // Set before the key click, because the dialog it is meant for comes up as a result of
        // that click.
        driver.Cancel();
        QTest::keyClick(frm->btnLoad, key);
        QTRY_COMPARE(driver.Seen.size(), 1);
        QCOMPARE(driver.Seen[0].Title, QStringLiteral("Open Infantry1Level0Map.raw"));
        // A cancelled load leaves no level on view, so the level is opened again for the next key;
        // the window is reactivated because the dialog had taken the activation.
        QVERIFY(!frm->CurrentSegment());
        LoadLevel8();
        frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm));
    }
}

void TestFinding::keysBeforeALoadMoveNothing()
{
    frm->btnLoad->setFocus();
    QSignalSpy runsX(frm->ScrollBarX, &QScrollBar::valueChanged);
    QTest::keyClick(frm->btnLoad, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(frm->btnLoad, Qt::Key_Up);
    QCOMPARE(runsX.count(), 0);
    // The text shown while there is no position. It covers both coordinates, so the Up key is
    // checked here too although the spy watches only the x bar.
    QCOMPARE(frm->txtXY->text(), QStringLiteral("99, 99"));
}

/* Counts the paints an image gets. */
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    // Returning false lets the image handle the event as usual, so counting does not change what
    // is painted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

void TestFinding::everyMoveIsPaintedBeforeTheNext()
{
    LoadLevel8();
    frm->ScrollBarX->setFocus();
    // Flushes the paints still pending from the load, so the counter starts from a settled window.
    QApplication::processEvents();
    TPaintCounter counter;
    frm->imgCurrent->installEventFilter(&counter);
    for (int step = 1; step <= 5; ++step) {
        // As a held key delivers it: one repeat after another, no event loop between them.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        // sendEvent delivers directly and returns without running the event loop. A paint that was
        // merely scheduled would therefore not be counted yet: after step 3 the count has to be 3
        // already. Five steps from x = 0 stay inside the level.
        QApplication::sendEvent(frm->ScrollBarX, &repeat);
        QCOMPARE(frm->txtXY->text(), PositionText(std::uint32_t(step), 0));
        QCOMPARE(counter.Paints, step);
    }
}

void TestFinding::goToAccept()
{
    LoadLevel8();
    MoveTo(2, 5);
    QString title, nameX, nameY;
    int minimum = -1, maximum = -1, startX = -1, startY = -1;
    // The answer only copies values out, and the checks follow after the dialog is closed: a
    // failing QCOMPARE in here would return from the lambda alone.
    OnGoTo([&](TGoToDialog *dialog) {
        title = dialog->windowTitle();
        nameX = dialog->SpinX->accessibleName();
        nameY = dialog->SpinY->accessibleName();
        minimum = dialog->SpinX->minimum();
        maximum = dialog->SpinY->maximum();
        startX = dialog->SpinX->value();
        startY = dialog->SpinY->value();
        dialog->SpinX->setFocus();
        dialog->SpinX->selectAll();
        QTest::keyClicks(dialog->SpinX, QStringLiteral("6"));
        dialog->SpinY->setFocus();
        dialog->SpinY->selectAll();
        // The 4 is accepted and the 2 refused, as 42 is above the maximum of 7. Backspace then
        // empties the box, and Return has to fall back on the last valid value, hence y = 4 below.
        QTest::keyClicks(dialog->SpinY, QStringLiteral("42")); // beyond the level: not taken
        QTest::keyClick(dialog->SpinY, Qt::Key_Backspace);
        QTest::keyClick(dialog->SpinY, Qt::Key_Return);
    });
    QSignalSpy runsX(frm->ScrollBarX, &QScrollBar::valueChanged);
    QTest::keyClick(frm, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(title, QStringLiteral("Go to segment"));
    QCOMPARE(nameX, QStringLiteral("X"));
    QCOMPARE(nameY, QStringLiteral("Y"));
    QCOMPARE(minimum, 0);
    QCOMPARE(maximum, 7);
    QCOMPARE(startX, 2);
    QCOMPARE(startY, 5);
    QCOMPARE(frm->CurrentSegment(), std::optional<TSegmentPos>(TSegmentPos{6, 4}));
    QCOMPARE(frm->txtXY->text(), QStringLiteral("6, 4"));
    QCOMPARE(runsX.count(), 0); // drawn once, not through an in-between position
}

void TestFinding::goToCancel()
{
    LoadLevel8();
    MoveTo(1, 1);
    // Tells a dialog that was cancelled from one that never came up; the position would be 1, 1 in
    // both cases.
    bool asked = false;
    OnGoTo([&](TGoToDialog *dialog) {
        asked = true;
        dialog->SpinX->setValue(7);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::keyClick(frm, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(asked);
    QCOMPARE(frm->CurrentSegment(), std::optional<TSegmentPos>(TSegmentPos{1, 1}));
}

void TestFinding::goToBeforeALoadDoesNothing()
{
    // Called directly with no answer armed, so it must return by itself.
    frm->GoToSegment();
    QVERIFY(frm->findChildren<TGoToDialog *>().isEmpty());
    QCOMPARE(frm->txtXY->text(), QStringLiteral("99, 99"));
}

void TestFinding::tips_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<uint>("x");
    QTest::addColumn<uint>("y");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QString>("text");

    const QString tile = QStringLiteral("tile"), zoom = QStringLiteral("zoom"),
                  info = QStringLiteral("info");
    // Cell 7, 5 is given again in hex, then counted over the whole level: 1 * 64 + 7 = 71 and 0 *
    // 64 + 5 = 5.
    const QString setCell =
        QStringLiteral("Segment 1, 0, cell 7, 5 (07, 05; level cell 71, 5): set");
    const QString outside = QStringLiteral("Outside the level");
    // One pixel a cell, rows from the bottom: 63 - 58 = 5.
    QTest::newRow("tile, the set cell") << tile << 1u << 0u << QPoint(7, 58) << setCell;
    QTest::newRow("tile, top-left")
        << tile << 1u << 0u << QPoint(0, 0)
        << QStringLiteral("Segment 1, 0, cell 0, 63 (00, 3F; level cell 64, 63): clear");
    QTest::newRow("tile, bottom-right")
        << tile << 0u << 1u << QPoint(63, 63)
        << QStringLiteral("Segment 0, 1, cell 63, 0 (3F, 00; level cell 63, 64): clear");
    QTest::newRow("tile past the right edge") << tile << 2u << 0u << QPoint(5, 5) << outside;
    // What 0 - 1 gives in 32-bit unsigned arithmetic, as for the left neighbour of column 0.
    QTest::newRow("tile past the left edge")
        << tile << 0xFFFFFFFFu << 0u << QPoint(5, 5) << outside;
    // Column 64 is past the 64-pixel view, which gives no tip at all; a pixel on the view of a
    // segment that does not exist gives "Outside the level".
    QTest::newRow("tile, off the view") << tile << 0u << 0u << QPoint(64, 3) << QString();

    const QString twoWaypoints = setCell + QStringLiteral("\nWaypoints 1, 3");
    // Four pixels a cell, grid line included: 28 / 4 = 7 and 63 - 234 / 4 = 63 - 58 = 5. The line
    // pixels of the next two rows, at 31 and 232, divide to the same cell.
    QTest::newRow("zoom, block with two waypoints")
        << zoom << 1u << 0u << QPoint(28, 234) << twoWaypoints;
    QTest::newRow("zoom, line column of that cell")
        << zoom << 1u << 0u << QPoint(31, 234) << twoWaypoints;
    QTest::newRow("zoom, line row of that cell")
        << zoom << 1u << 0u << QPoint(29, 232) << twoWaypoints;
    QTest::newRow("zoom, one waypoint")
        << zoom << 1u << 0u << QPoint(4, 253)
        << QStringLiteral("Segment 1, 0, cell 1, 0 (01, 00; level cell 65, 0): clear\nWaypoint 4");
    QTest::newRow("zoom, absent waypoint's cell")
        << zoom << 1u << 0u << QPoint(0, 254)
        << QStringLiteral("Segment 1, 0, cell 0, 0 (00, 00; level cell 64, 0): clear");
    QTest::newRow("zoom, top line")
        << zoom << 1u << 0u << QPoint(254, 0)
        << QStringLiteral("Segment 1, 0, cell 63, 63 (3F, 3F; level cell 127, 63): clear");
    QTest::newRow("zoom outside") << zoom << 1u << 2u << QPoint(100, 100) << outside;
    // The view is 255 pixels high, so 254 is its last row and 255 is already off it.
    QTest::newRow("zoom, off the view") << zoom << 0u << 0u << QPoint(10, 255) << QString();

    // Also four pixels a cell, with 32 cells a side: 12 / 4 = 3 and 31 - 118 / 4 = 2. The value is
    // shown as two binary digits, 2 as 10.
    QTest::newRow("info, value 2") << info << 1u << 0u << QPoint(12, 118)
                                   << QStringLiteral("Segment 1, 0, info cell 3, 2: 10 = Blue");
    QTest::newRow("info, line above it")
        << info << 1u << 0u << QPoint(14, 116)
        << QStringLiteral("Segment 1, 0, info cell 3, 2: 10 = Blue");
    QTest::newRow("info, value 0") << info << 1u << 0u << QPoint(12, 114)
                                   << QStringLiteral("Segment 1, 0, info cell 3, 3: 00 = Red");
    QTest::newRow("info, value 3 at the bottom-left")
        << info << 1u << 0u << QPoint(1, 126)
        << QStringLiteral("Segment 1, 0, info cell 0, 0: 11 = White");
    QTest::newRow("info, top-right pixel")
        << info << 0u << 0u << QPoint(126, 0)
        << QStringLiteral("Segment 0, 0, info cell 31, 31: 00 = Red");
}

void TestFinding::tips()
{
    QFETCH(QString, view);
    QFETCH(uint, x);
    QFETCH(uint, y);
    QFETCH(QPoint, pixel);
    QFETCH(QString, text);
    const TMapStore store = TipStore();
    const QString tip = view == QStringLiteral("tile") ? Views::TileTip(store, x, y, pixel)
        : view == QStringLiteral("zoom")               ? Views::ZoomTip(store, x, y, pixel)
                                                       : Views::InfoTip(store, x, y, pixel);
    QCOMPARE(tip, text);
}

void TestFinding::viewTipsFollowThePosition()
{
    LoadLevel8();
    const QPoint pixel(10, 20);
    // Screen rows run down and cell rows run up, so pixel row 20 is cell row 43.
    const int c = 10, r = 63 - 20;
    auto state = [&](std::uint32_t x, std::uint32_t y) {
        return SegmentBitOf(Level8, x, y, r, c) ? QStringLiteral("set") : QStringLiteral("clear");
    };
    // The position is 0, 0 here, so the left and lower neighbours lie outside while the upper
    // right one is segment 1, 1.
    QCOMPARE(frm->imgLeft->TipAt(pixel), QStringLiteral("Outside the level"));
    QCOMPARE(frm->imgDown->TipAt(pixel), QStringLiteral("Outside the level"));
    QCOMPARE(frm->imgUpRight->TipAt(pixel),
             QStringLiteral("Segment 1, 1, cell 10, 43 (0A, 2B; level cell 74, 107): ")
                 + state(1, 1));
    MoveTo(7, 7);
    QCOMPARE(frm->imgZoomRight->TipAt(pixel), QStringLiteral("Outside the level"));
    // 6 * 64 + 10 = 394 and 6 * 64 + 43 = 427.
    QCOMPARE(frm->imgDownLeft->TipAt(pixel),
             QStringLiteral("Segment 6, 6, cell 10, 43 (0A, 2B; level cell 394, 427): ")
                 + state(6, 6));

    // Shown for real, as the mouse resting on the view asks for it.
    const QPoint at(40, 40);
    QHelpEvent help(QEvent::ToolTip, at, frm->imgCurrent->mapToGlobal(at));
    QApplication::sendEvent(frm->imgCurrent, &help);
    // Waited for rather than checked at once, since the tip need not be visible as soon as the
    // event is delivered.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), frm->imgCurrent->TipAt(at));
    QVERIFY(QToolTip::text().startsWith(QStringLiteral("Segment 7, 7, cell 40, 23 ")));
    // ... and following it to the next cell.
    const QPoint next(41, 40);
    QMouseEvent move(QEvent::MouseMove, next, frm->imgCurrent->mapToGlobal(next), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frm->imgCurrent, &move);
    QVERIFY(QToolTip::text().startsWith(QStringLiteral("Segment 7, 7, cell 41, 23 ")));
    // The tip is global to the application and would otherwise still be up when the next test
    // starts.
    QToolTip::hideText();
}

void TestFinding::noTipWhileTheBarsAreDisabled()
{
    QCOMPARE(frm->imgCurrent->TipAt(QPoint(1, 1)), QString());
    LoadLevel8();
    // Shows that there was a tip to lose, so the empty ones after the cancelled load mean
    // something.
    QVERIFY(!frm->imgInfo->TipAt(QPoint(1, 1)).isEmpty());
    TModalDriver driver;
    driver.Cancel();
    frm->btnLoad->click();
    for (TImage *image : {frm->imgCurrent, frm->imgZoom, frm->imgInfo, frm->imgLeft})
        QCOMPARE(image->TipAt(QPoint(1, 1)), QString());
}

void TestFinding::copy()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(frm, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before")); // nothing on view

    LoadLevel8();
    MoveTo(5, 2);
    // The focus is on a bar rather than the window, so the shortcut has to work from a child
    // widget too.
    frm->ScrollBarY->setFocus();
    QTest::keyClick(frm->ScrollBarY, Qt::Key_C, Qt::ControlModifier);
    // Expected text: the segment line, then the twelve labels in this order, each line ended by a
    // newline, the last included.
    QStringList lines = {QStringLiteral("Segment 5, 2")};
    for (TLabel *label :
         {frm->Label1, frm->Label2, frm->Label3, frm->Label4, frm->Label5, frm->Label6, frm->Label7,
          frm->Label8, frm->Label9, frm->Label10, frm->Label11, frm->Label12})
        lines.append(label->text());
    QCOMPARE(QGuiApplication::clipboard()->text(),
             lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // Row by row: y = 2, x = 5 is record 2 * 8 + 5 = 21. The comparison above only ties the
    // clipboard to the labels; this one ties the first label to the level's data.
    const TWaypointRecord &rec = Level8.Waypoints[2 * 8 + 5];
    QCOMPARE(lines[1], QStringLiteral("U1: ") + SplitBits(rec.U1));
}

void TestFinding::overviewCells_data()
{
    QTest::addColumn<int>("exponent");
    QTest::newRow("1 x 1") << 0;
    QTest::newRow("4 x 4") << 2;
    QTest::newRow("8 x 8") << 3;
}

/* Where a square has room for every cell, the picture is the tiles, scaled up. */
void TestFinding::overviewCells()
{
    QFETCH(int, exponent);
    const TLevel level = MixedLevel(exponent, 31);
    const QImage picture = OverviewPicture(StoreOf(level));
    QCOMPARE(picture.size(), QSize(512, 512));
    // k is the side of a segment's square in pixels, q that of a cell. For 4 x 4 segments, k = 128
    // and q = 2: pixel 130, 5 is in segment 1, 3, at column (130 % 128) / 2 = 1 and row 63 - 5 / 2
    // = 61. This needs k to be at least 64, so n at most 8.
    const int n = int(level.Count), k = 512 / n, q = k / 64;
    for (int py = 0; py < 512; ++py)
        for (int px = 0; px < 512; ++px) {
            const int x = px / k, y = n - 1 - py / k;
            const int c = (px % k) / q, r = 63 - (py % k) / q;
            const QRgb want = SegmentBitOf(level, std::uint32_t(x), std::uint32_t(y), r, c)
                ? qRgb(255, 255, 255)
                : qRgb(0, 0, 0);
            if (picture.pixel(px, py) != want)
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(px).arg(py)));
        }
}

void TestFinding::overviewGreys_data()
{
    QTest::addColumn<int>("exponent");
    QTest::newRow("16 x 16: 2 x 2 cells a pixel") << 4;
    QTest::newRow("64 x 64: 8 x 8 cells a pixel") << 6;
}

/* Where it has not, a pixel is the grey of the share of its cells that is set. */
void TestFinding::overviewGreys()
{
    QFETCH(int, exponent);
    const TLevel level = MixedLevel(exponent, 32);
    const QImage picture = OverviewPicture(StoreOf(level));
    QCOMPARE(picture.size(), QSize(512, 512));
    // Here k is below 64, and each pixel stands for s x s cells: 16 segments give k = 32 and s =
    // 2, 64 segments give k = 8 and s = 8.
    const int n = int(level.Count), k = 512 / n, s = 64 / k;
    for (int py = 0; py < 512; ++py)
        for (int px = 0; px < 512; ++px) {
            const int x = px / k, y = n - 1 - py / k;
            const int i = px % k, j = py % k;
            int set = 0;
            // Pixel row j counts from the top and r from the bottom. With s = 2, j = 0 covers rows
            // 62 and 63, and j = 31 covers rows 0 and 1.
            for (int r = 64 - (j + 1) * s; r < 64 - j * s; ++r)
                for (int c = i * s; c < (i + 1) * s; ++c)
                    set += SegmentBitOf(level, std::uint32_t(x), std::uint32_t(y), r, c);
            // Adding half the divisor rounds to the nearest grey. With s = 2, one set cell of four
            // gives (255 + 2) / 4 = 64, two give 128, and four give 255.
            const int grey = (255 * set + s * s / 2) / (s * s);
            if (picture.pixel(px, py) != qRgb(grey, grey, grey))
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2: %3 set").arg(px).arg(py).arg(set)));
        }
}

// The class has Q_OBJECT inside a .cpp, so its moc output is included here, after the class
// definition.
CORVANE_APP_TEST_MAIN(TestFinding)
#include "tst_finding.moc"
