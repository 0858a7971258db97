#include "AppTestMain.h"
#include "Changes.h"
#include "ChangesWindow.h"
#include "CommandLine.h"
#include "Console.h"
#include "Controls.h"
#include "Exchange.h"
#include "Image.h"
#include "Main.h"
#include "ModalDriver.h"
#include "Overview.h"
#include "TestSupport.h"
#include "UserKeys.h"
#include "Views.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>

/*
 * What the window shows of changes since the level on view was opened: nothing until asked,
 * the changes' colours in every kind of view when asked, next and previous in reading
 * order, a base kept through reloads and dropped by opening a level.
 */
class TestChanges : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offUntilAskedAndPixelsAsBefore();
    void colours_data();
    void colours();
    void nextAndPreviousInReadingOrder();
    void baseKeptThroughReloadsDroppedByOpening();
    void baseWhileBIsHeld();
    void tipsSayWhatACellWas();
    void overviewFollowsTheChanges();
    void changeList();
    void compareWithAnotherLevel();
    void aReloadOfAnotherSizeSaysSo();
    void baseOutlivesALoadThatDoesNotComplete_data();
    void baseOutlivesALoadThatDoesNotComplete();
    void compareOnTheCommandLine_data();
    void compareOnTheCommandLine();
    void soakOfAThousandSaves();
    void anImportIsOneChange();

private:
    TLevelPaths Write(const QString &name, const TLevel &level);
    /* A 4 × 4 level of payload records, so that every cell is stored as it is. */
    static TLevel Level();
    /* The window with level opened afresh at segment (1, 1). The store is the window's
     * module's, one for every window, so the picture is taken in this same window. */
    QImage Look(const TLevel &level);
    /* Opens base, writes level over it and reloads. */
    void OpenThenReload(const TLevel &base, const TLevel &level);

    QTemporaryDir Dir;
    TfrmMain *frm = nullptr;
    TLevelPaths Paths;
};

namespace {

std::size_t At(std::uint32_t x, std::uint32_t y)
{
    return std::size_t(y) * 4 + x;
}

void SetCell(TLevel &level, std::uint32_t x, std::uint32_t y, int r, int c, bool on)
{
    std::uint8_t &byte = level.Segments[At(x, y)][std::size_t(8 * r + c / 8)];
    const std::uint8_t mask = std::uint8_t(1u << (c % 8));
    byte = on ? std::uint8_t(byte | mask) : std::uint8_t(byte & ~mask);
}

QRgb Pixel(TImage *image, int px, int py)
{
    return image->Canvas().pixel(px, py) | 0xFF000000;
}

/* The top-left pixel of cell (r, c)'s block in a zoom or info view of that side. */
QPoint Block(int side, int r, int c)
{
    return {Views::CellPitch * c, side - 2 - Views::CellPitch * r};
}

} // namespace

TLevelPaths TestChanges::Write(const QString &name, const TLevel &level)
{
    QDir().mkpath(Dir.filePath(name));
    return WriteLevel(QFile::encodeName(Dir.filePath(name)).toStdString(), level);
}

TLevel TestChanges::Level()
{
    TLevel level = MixedLevel(2, 31);
    level.SegmentTags.assign(16, 2);
    level.InfoTags.assign(16, 2);
    NormaliseLevel(level);
    return level;
}

QImage TestChanges::Look(const TLevel &level)
{
    frm->OpenLevel(Write(QStringLiteral("look"), level));
    frm->MoveTo(1, 1);
    return frm->grab().toImage();
}

void TestChanges::OpenThenReload(const TLevel &base, const TLevel &level)
{
    Paths = Write(QStringLiteral("level"), base);
    frm->OpenLevel(Paths);
    WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("level"))).toStdString(), level);
    frm->ReloadLevel();
}

void TestChanges::init()
{
    QVERIFY(Dir.isValid());
    frm = new TfrmMain;
}

void TestChanges::cleanup()
{
    delete frm;
    frm = nullptr;
}

/* Until Ctrl+D, a reloaded level is drawn exactly as the window draws it opened afresh. */
void TestChanges::offUntilAskedAndPixelsAsBefore()
{
    TLevel edited = Level();
    SetCell(edited, 1, 1, 2, 3, true);
    SetCell(edited, 1, 1, 5, 6, false);
    const QImage opened = Look(edited);

    OpenThenReload(Level(), edited);
    frm->MoveTo(1, 1);
    QVERIFY(!frm->LevelChanges().Shown);
    QCOMPARE(frm->LevelChanges().List().size(), std::size_t(1));
    QCOMPARE(frm->grab().toImage(), opened);

    // And off again after on: the same pixels once more.
    frm->ToggleChanges();
    QVERIFY(frm->grab().toImage() != opened);
    frm->ToggleChanges();
    QCOMPARE(frm->grab().toImage(), opened);
}

void TestChanges::colours_data()
{
    QTest::addColumn<bool>("set"); // the cell (2, 3) of segment (1, 1) set since, or cleared
    QTest::newRow("set since") << true;
    QTest::newRow("cleared since") << false;
}

/* Every kind of view, with a waypoint marker over a changed cell and a neighbour's tile. */
void TestChanges::colours()
{
    QFETCH(bool, set);
    TLevel base = Level(), edited = Level();
    SetCell(base, 1, 1, 2, 3, !set);
    SetCell(edited, 1, 1, 2, 3, set);
    SetCell(base, 1, 1, 7, 8, !set); // a waypoint stands on this one
    SetCell(edited, 1, 1, 7, 8, set);
    base.Waypoints[At(1, 1)].WP[0] = edited.Waypoints[At(1, 1)].WP[0] = {8, 7};
    TInfoCells &info = edited.Info[At(1, 1)];
    info[32 * 4 + 9] = std::uint8_t((info[32 * 4 + 9] + 1) & 3);
    OpenThenReload(base, edited);
    frm->MoveTo(1, 2); // segment (1, 1) is the tile below and in no zoom view here
    frm->ToggleChanges();
    const QRgb colour = set ? Views::Cyan : Views::Magenta;
    QCOMPARE(Pixel(frm->imgDown, 3, 63 - 2), colour);

    frm->MoveTo(1, 1);
    QCOMPARE(Pixel(frm->imgCurrent, 3, 63 - 2), colour);
    QCOMPARE(Pixel(frm->imgLeft, 3, 63 - 2) == colour, false); // (0, 1) did not change
    const QPoint cell = Block(Views::ZoomSide, 2, 3);
    QCOMPARE(Pixel(frm->imgZoom, cell.x(), cell.y()), colour);
    QCOMPARE(Pixel(frm->imgZoom, cell.x() + 3, cell.y()), Views::Purple); // the grid line stays
    const QPoint marked = Block(Views::ZoomSide, 7, 8);
    QCOMPARE(Pixel(frm->imgZoom, marked.x(), marked.y()), Views::Red); // the marker over it
    const QPoint changedInfo = Block(Views::InfoSide, 4, 9);
    QCOMPARE(Pixel(frm->imgInfo, changedInfo.x(), changedInfo.y()), Views::Orange);
    const QPoint sameInfo = Block(Views::InfoSide, 4, 10);
    QVERIFY(Pixel(frm->imgInfo, sameInfo.x(), sameInfo.y()) != Views::Orange);

    frm->MoveTo(0, 1); // now the tile to the right and the zoom view right of it
    QCOMPARE(Pixel(frm->imgRight, 3, 63 - 2), colour);
    QCOMPARE(Pixel(frm->imgZoomRight, cell.x(), cell.y()), colour);
    frm->MoveTo(1, 0);
    QCOMPARE(Pixel(frm->imgZoomUp, cell.x(), cell.y()), colour);
}

void TestChanges::nextAndPreviousInReadingOrder()
{
    TLevel edited = Level();
    const TSegmentPos changed[] = {{2, 0}, {0, 3}, {3, 1}, {1, 1}};
    for (const TSegmentPos at : changed)
        edited.Waypoints[At(at.X, at.Y)].Extra[0] ^= 1;
    OpenThenReload(Level(), edited);
    frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(frm));
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));

    auto position = [this] { return frm->txtXY->text(); };
    frm->MoveTo(2, 2);
    const QStringList forward = {QStringLiteral("1, 1"), QStringLiteral("3, 1"),
                                 QStringLiteral("2, 0"), QStringLiteral("0, 3"),
                                 QStringLiteral("1, 1")};
    for (const QString &expected : forward) {
        QTest::keyClick(frm, Qt::Key_F6);
        QCOMPARE(position(), expected);
    }
    const QStringList back = {QStringLiteral("0, 3"), QStringLiteral("2, 0"),
                              QStringLiteral("3, 1"), QStringLiteral("1, 1"),
                              QStringLiteral("0, 3")};
    for (const QString &expected : back) {
        QTest::keyClick(frm, Qt::Key_F6, Qt::ShiftModifier);
        QCOMPARE(position(), expected);
    }
    // The scroll bars moved with it, as for any move.
    QCOMPARE(frm->ScrollBarX->value(), 0);
    QCOMPARE(frm->ScrollBarY->value(), 0);
}

void TestChanges::baseKeptThroughReloadsDroppedByOpening()
{
    TLevel first = Level(), second = Level();
    SetCell(first, 0, 0, 1, 1, true);
    SetCell(first, 0, 0, 1, 2, false);
    OpenThenReload(Level(), first);
    second = first;
    SetCell(second, 3, 3, 0, 0, !SegmentBit(second.Segments[At(3, 3)], 0, 0));
    WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("level"))).toStdString(), second);
    frm->ReloadLevel();
    // All changes since the level was opened, not since the last reload.
    const TComparison expected = CompareLevels(StoreOf(Level()), StoreOf(second));
    QVERIFY(frm->LevelChanges().List() == expected.Changes);
    QCOMPARE(frm->LevelChanges().List().size(), std::size_t(2));

    frm->OpenLevel(Paths); // opened again: its own base
    QVERIFY(frm->LevelChanges().List().empty());
}

/* B held shows the base in every view and the panel; its repeats do not flicker. */
void TestChanges::baseWhileBIsHeld()
{
    TLevel base = Level(), edited = Level();
    SetCell(edited, 1, 1, 2, 3, !SegmentBit(edited.Segments[At(1, 1)], 2, 3));
    edited.Info[At(1, 2)][7] = std::uint8_t((edited.Info[At(1, 2)][7] + 1) & 3);
    edited.Waypoints[At(1, 1)].U1 ^= 0x5A;
    const QImage asBase = Look(base), asLevel = Look(edited);
    QVERIFY(asBase != asLevel);
    OpenThenReload(base, edited);
    frm->ToggleOverview();
    frm->ShowChangeList();
    frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(frm));
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    frm->MoveTo(1, 1);
    frm->ToggleChanges(); // the base is shown plain, without the changes' colours

    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyPress(focused, Qt::Key_B);
    QCOMPARE(frm->grab().toImage(), asBase);
    // The main window's layout is fixed: the other windows' titles say what it shows.
    const QString held = QStringLiteral(" \u2014 B held: the base, as opened");
    QCOMPARE(frm->frmOverview->windowTitle(), QStringLiteral("Overview") + held);
    QCOMPARE(frm->frmChanges->windowTitle(), QStringLiteral("Changes") + held);
    // A held key repeats as a release and a press, both marked as repeats.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"),
                            true);
    QApplication::sendEvent(focused, &repeatRelease);
    QCOMPARE(frm->grab().toImage(), asBase);
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"), true);
    QApplication::sendEvent(focused, &repeatPress);
    QTest::keyRelease(focused, Qt::Key_B);
    QCOMPARE(frm->frmOverview->windowTitle(), QStringLiteral("Overview"));
    QCOMPARE(frm->frmChanges->windowTitle(), QStringLiteral("Changes"));
    frm->ToggleChanges(); // off again, so that the level compares as a plain window
    QCOMPARE(frm->grab().toImage(), asLevel);
}

/* With the changes shown, a changed cell's tooltip says what it was; others as before. */
void TestChanges::tipsSayWhatACellWas()
{
    TLevel base = Level(), edited = Level();
    SetCell(base, 1, 1, 2, 3, false);
    SetCell(edited, 1, 1, 2, 3, true);
    SetCell(base, 1, 1, 2, 4, false);
    SetCell(edited, 1, 1, 2, 4, false);
    base.Info[At(1, 1)][32 * 4 + 9] = 1;
    edited.Info[At(1, 1)][32 * 4 + 9] = 2;
    OpenThenReload(base, edited);
    frm->MoveTo(1, 1);
    const QPoint changedCell(3, 63 - 2), sameCell(4, 63 - 2);
    const QPoint changedInfo = Block(Views::InfoSide, 4, 9);
    const QString before = frm->imgCurrent->TipAt(changedCell);
    QVERIFY2(before.endsWith(QStringLiteral(": set")), qPrintable(before));

    frm->ToggleChanges();
    QCOMPARE(frm->imgCurrent->TipAt(changedCell), before + QStringLiteral(", was clear"));
    QVERIFY(frm->imgCurrent->TipAt(sameCell).endsWith(QStringLiteral(": clear")));
    const QPoint zoomCell = Block(Views::ZoomSide, 2, 3);
    QVERIFY(frm->imgZoom->TipAt(zoomCell).contains(QStringLiteral(": set, was clear")));
    QCOMPARE(frm->imgInfo->TipAt(changedInfo),
             QStringLiteral("Segment 1, 1, info cell 9, 4: 10 = Blue, was 01 = Green"));
    frm->MoveTo(0, 1); // the neighbour's tile says it too
    QVERIFY(frm->imgRight->TipAt(changedCell).endsWith(QStringLiteral(", was clear")));
}

/* The overview window marks the changes while they are shown, and after every reload. */
void TestChanges::overviewFollowsTheChanges()
{
    TLevel edited = Level();
    edited.Waypoints[At(2, 1)].Extra[1] ^= 1;
    OpenThenReload(Level(), edited);
    frm->ToggleOverview();
    QVERIFY(frm->frmOverview);
    TMapCanvas *canvas = frm->frmOverview->Canvas;
    auto markedAt = [canvas](std::uint32_t x, std::uint32_t y) {
        const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return shown.pixel(canvas->SquareOf(x, y).topLeft()) == Views::Magenta;
    };
    QVERIFY(!markedAt(2, 1));
    frm->ToggleChanges();
    QVERIFY(markedAt(2, 1));
    QVERIFY(!markedAt(1, 1));

    edited.Waypoints[At(1, 1)].Extra[1] ^= 1;
    WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("level"))).toStdString(), edited);
    frm->ReloadLevel();
    QVERIFY(markedAt(2, 1));
    QVERIFY(markedAt(1, 1));
    frm->ToggleChanges();
    QVERIFY(!markedAt(2, 1));
}

/* Ctrl+L: the sum, a row per changed segment in reading order; a row shows its segment. */
void TestChanges::changeList()
{
    frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(frm));
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    QTest::keyClick(frm, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(frm->frmChanges && frm->frmChanges->isVisible());
    QCOMPARE(frm->frmChanges->windowTitle(), QStringLiteral("Changes"));
    QVERIFY(frm->frmChanges->Summary->text().startsWith(QStringLiteral("Nothing to compare yet")));
    QCOMPARE(frm->frmChanges->Table->rowCount(), 0);

    TLevel base = Level(), edited = Level();
    SetCell(base, 3, 0, 0, 0, false);
    SetCell(edited, 3, 0, 0, 0, true);
    edited.Info[At(0, 2)][0] = std::uint8_t((edited.Info[At(0, 2)][0] + 1) & 3);
    edited.Waypoints[At(0, 2)].WP[1] = {9, 9};
    base.Waypoints[At(0, 2)].WP[1] = {8, 9};
    OpenThenReload(base, edited);
    TfrmChanges *list = frm->frmChanges;
    QCOMPARE(list->Summary->text(),
             QStringLiteral("2 segments changed: 1 cell set, 0 cells cleared, "
                            "1 info cell, 1 waypoint record"));
    QCOMPARE(list->Table->rowCount(), 2);
    auto row = [list](int r) {
        QStringList cells;
        for (int c = 0; c < list->Table->columnCount(); ++c)
            cells.append(list->Table->item(r, c)->text());
        return cells.join(QLatin1Char('|'));
    };
    QCOMPARE(row(0), QStringLiteral("0|2|0|0|1|2"));
    QCOMPARE(row(1), QStringLiteral("3|0|1|0|0|"));
    // At its first size every column is in sight, the last one too.
    QCOMPARE(list->Table->horizontalScrollBar()->maximum(), 0);
    const QHeaderView *header = list->Table->horizontalHeader();
    QVERIFY(header->sectionViewportPosition(5) + header->sectionSize(5)
            <= list->Table->viewport()->width());

    // A click on a row, and Return on one, show its segment.
    const QRect second = list->Table->visualItemRect(list->Table->item(1, 0));
    QTest::mouseClick(list->Table->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(frm->txtXY->text(), QStringLiteral("3, 0"));
    list->Table->setCurrentCell(0, 0);
    QTest::keyClick(list->Table, Qt::Key_Return);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 2"));

    // It follows the reloads.
    WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("level"))).toStdString(), base);
    frm->ReloadLevel();
    QCOMPARE(list->Summary->text(), QStringLiteral("No changes"));
    QCOMPARE(list->Table->rowCount(), 0);
}

/* Another level as the base: what differs from it, kept through reloads; a size refused. */
void TestChanges::compareWithAnotherLevel()
{
    TLevel other = Level(), level = Level();
    SetCell(other, 2, 2, 4, 4, !SegmentBit(other.Segments[At(2, 2)], 4, 4));
    other.Waypoints[At(0, 0)].R1 ^= 3;
    const TLevelPaths base = Write(QStringLiteral("other"), other);
    Paths = Write(QStringLiteral("level"), level);
    frm->OpenLevel(Paths);
    frm->CompareWith(base);
    QVERIFY(frm->LevelChanges().List() == CompareLevels(StoreOf(other), StoreOf(level)).Changes);
    QCOMPARE(frm->LevelChanges().List().size(), std::size_t(2));

    SetCell(level, 3, 3, 0, 0, !SegmentBit(level.Segments[At(3, 3)], 0, 0));
    WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("level"))).toStdString(), level);
    frm->ReloadLevel();
    QVERIFY(frm->LevelChanges().List() == CompareLevels(StoreOf(other), StoreOf(level)).Changes);

    // The level's own folder: the changes start afresh from what is on disk now.
    frm->CompareWith(Paths);
    QVERIFY(frm->LevelChanges().List().empty());

    const TLevelPaths small = Write(QStringLiteral("small"), EmptyLevel(1));
    QCOMPARE(ErrorOf([&] { frm->CompareWith(small); }),
             QStringLiteral("These levels cannot be compared: the base is 2 \u00d7 2 segments, the "
                            "level on view 4 \u00d7 4 segments"));
    QVERIFY(frm->ScrollBarX->isEnabled()); // the level stays on view

    // A base that does not load is said to be the base, not the level on view.
    QCOMPARE(ErrorOf([&] { frm->CompareWith(LevelPathsInFolder("/dev/zero")); }),
             QStringLiteral("The base to compare with does not load: Error opening file: "
                            "/dev/zero/Infantry1Level0Map.raw"));
    QVERIFY(frm->ScrollBarX->isEnabled());
}

/* A level replaced by one of another size: the changes start again from it, and the
 * Changes window and the map's status line say so until the next change; no box stops the
 * user, who may be watching the map while the files are edited elsewhere. */
void TestChanges::aReloadOfAnotherSizeSaysSo()
{
    Paths = Write(QStringLiteral("level"), Level()); // 4 × 4
    frm->show();
    QVERIFY(ActivateWindow(frm));
    frm->OpenLevel(Paths);
    QVERIFY(PressKey(Qt::Key_L, Qt::ControlModifier));
    TfrmChanges *list = frm->findChild<TfrmChanges *>();
    QVERIFY(list);
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_M, Qt::ControlModifier));
    QVERIFY(frm->frmOverview);
    QVERIFY(ActivateWindow(frm->frmOverview));
    QVERIFY(!frm->frmOverview->Note->isVisible()); // nothing to say yet

    TModalDriver driver;
    WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("level"))).toStdString(),
               MixedLevel(3, 2)); // 8 × 8
    QVERIFY(PressKey(Qt::Key_F5)); // from the map, where the user is looking
    const QString said = QStringLiteral("The level is now 8 \u00d7 8 segments; the changes start "
                                        "again from it.");
    QVERIFY(driver.Seen.isEmpty()); // a note, not an error
    QCOMPARE(frm->ScrollBarX->maximum(), 7); // shown
    QCOMPARE(list->Summary->text(), said);
    QCOMPARE(frm->frmOverview->Note->text(), said);
    QVERIFY(frm->frmOverview->Note->isVisible());
    QVERIFY(frm->LevelChanges().List().empty());

    // The next reload is the next change: the list says what changed since the 8 × 8 level.
    TLevel changed = MixedLevel(3, 2);
    changed.Waypoints[5].R1 ^= 1;
    WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("level"))).toStdString(), changed);
    QVERIFY(PressKey(Qt::Key_F5));
    QVERIFY(driver.Seen.isEmpty());
    QCOMPARE(frm->LevelChanges().List().size(), std::size_t(1));
    QVERIFY(list->Summary->text() != said);
    QVERIFY(!frm->frmOverview->Note->isVisible());

    // Where neither window is open, nothing is said at all.
    list->close();
    frm->frmOverview->close();
    QVERIFY(ActivateWindow(frm));
    WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("level"))).toStdString(), Level());
    QVERIFY(PressKey(Qt::Key_F5));
    QCOMPARE(frm->ScrollBarX->maximum(), 3);
    QVERIFY(driver.Seen.isEmpty());
}

void TestChanges::baseOutlivesALoadThatDoesNotComplete_data()
{
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("said");
    QTest::newRow("cancelled at once") << "cancel"
                                       << ""
                                       << "";
    QTest::newRow("cancelled with another level half read") << "half"
                                                            << ""
                                                            << "";
    QTest::newRow("failed") << "fail"
                            << ""
                            << "";
    QTest::newRow("a segment changed while away")
        << "cancel"
        << "edit"
        << "While no level was on view, 1 segment changed in the files; their changes start "
           "again from them.";
    QTest::newRow("another size while away")
        << "cancel"
        << "resize"
        << "The level is now 8 \u00d7 8 segments; the changes start again from it.";
}

/* F5 after a Load maps that did not complete brings back the level and its changes since it
 * was opened; what changed while no level was on view is said, not made up. */
void TestChanges::baseOutlivesALoadThatDoesNotComplete()
{
    QFETCH(QString, load);
    QFETCH(QString, meanwhile);
    QFETCH(QString, said);
    TLevel edited = Level();
    SetCell(edited, 1, 2, 5, 6, !SegmentBit(edited.Segments[At(1, 2)], 5, 6));
    edited.Waypoints[At(3, 0)].U2 ^= 0x21;
    OpenThenReload(Level(), edited);
    frm->ShowChangeList();
    TfrmChanges *list = frm->findChild<TfrmChanges *>();
    QVERIFY(list);
    const TComparison expected = CompareLevels(StoreOf(Level()), StoreOf(edited));
    QCOMPARE(frm->LevelChanges().List().size(), std::size_t(2));

    const TLevelPaths other = Write(QStringLiteral("other"), MixedLevel(3, 5));
    TModalDriver driver;
    if (load == QLatin1String("cancel")) {
        driver.Cancel();
    } else if (load == QLatin1String("half")) {
        driver.Choose(PathFromSystem(other.SegmentMap))
            .Choose(PathFromSystem(other.Waypoints))
            .Cancel();
    } else {
        WriteFile(other.Waypoints, TBytes(7, 1)); // not a whole record
        driver.Choose(PathFromSystem(other.SegmentMap))
            .Choose(PathFromSystem(other.Waypoints))
            .CloseBox();
    }
    Guarded([&] { frm->btnLoadClick(); });
    QVERIFY(driver.Done());
    QVERIFY(!frm->ScrollBarX->isEnabled());
    QVERIFY(list->Summary->text() != SummaryText(expected).c_str()); // nothing listed meanwhile

    const std::string folder =
        QFile::encodeName(Dir.filePath(QStringLiteral("level"))).toStdString();
    TLevel away = edited;
    if (meanwhile == QLatin1String("edit"))
        away.Waypoints[At(2, 2)].R1 ^= 0x40; // unchanged since opening until now
    else if (meanwhile == QLatin1String("resize"))
        away = MixedLevel(3, 2);
    WriteLevel(folder, away);

    driver.Seen.clear();
    Guarded([&] { frm->ReloadLevel(); });
    QVERIFY(frm->ScrollBarX->isEnabled());
    QVERIFY(driver.Seen.isEmpty()); // what is said is a note in the list, never a box
    if (meanwhile == QLatin1String("resize")) {
        QVERIFY(frm->LevelChanges().List().empty());
        QCOMPARE(list->Summary->text(), said);
    } else {
        // The changes since opening, and none made up for what changed while away.
        QVERIFY(frm->LevelChanges().List() == expected.Changes);
        QCOMPARE(list->Summary->text(),
                 said.isEmpty() ? QString::fromStdString(SummaryText(expected)) : said);
    }

    // A load that completes starts afresh.
    driver.Choose(PathFromSystem(Paths.SegmentMap))
        .Choose(PathFromSystem(Paths.Waypoints))
        .Choose(PathFromSystem(Paths.InfoMap));
    Guarded([&] { frm->btnLoadClick(); });
    QVERIFY(frm->LevelChanges().List().empty());
}

void TestChanges::compareOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("usable");
    QTest::newRow("a level and a base")
        << QStringList{QStringLiteral("lvl"), QStringLiteral("--compare"), QStringLiteral("old")}
        << true;
    QTest::newRow("no level") << QStringList{QStringLiteral("--compare"), QStringLiteral("old")}
                              << false;
    QTest::newRow("an empty base")
        << QStringList{QStringLiteral("lvl"), QStringLiteral("--compare"), QString()} << false;
    QTest::newRow("two bases") << QStringList{QStringLiteral("lvl"), QStringLiteral("--compare"),
                                              QStringLiteral("old"), QStringLiteral("--compare"),
                                              QStringLiteral("old")}
                               << false;
}

void TestChanges::compareOnTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, usable);
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(Dir.path()));
    const TCommandLine command =
        ParseCommandLine(QStringList{QStringLiteral("Corvane")} + arguments);
    QDir::setCurrent(before);
    QCOMPARE(command.Action == TCommandLine::Run, usable);
    if (usable) {
        QVERIFY(command.Compare);
        QCOMPARE(QString::fromStdString(command.Compare->SegmentMap),
                 QDir(Dir.path()).absoluteFilePath(QStringLiteral("old/Infantry1Level0Map.raw")));
    }
}

/*
 * A followed level saved a thousand times in a row, every way an editor saves: the window
 * keeps up, holds no more descriptors or memory than the changed segments need, and after
 * the last save lists exactly the changes between the opened level and the files on disk.
 */
void TestChanges::soakOfAThousandSaves()
{
    const TLevel opened = Level();
    Paths = Write(QStringLiteral("soak"), opened);
    frm->OpenLevel(Paths);
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    TModalDriver driver;
    const int descriptors = OpenDescriptors();
    const long resident = ResidentKiB();
    QElapsedTimer timer;
    timer.start();

    TLevel current = opened;
    std::uint32_t state = 7;
    auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    const TMapStore base = StoreOf(opened);
    for (int save = 1; save <= 1000; ++save) {
        const std::size_t segment = next(16);
        const TLevelFile file = AllLevelFiles[next(3)];
        if (file == TLevelFile::SegmentMap)
            current.Segments[segment][next(512)] ^= std::uint8_t(1u << next(8));
        else if (file == TLevelFile::Waypoints)
            current.Waypoints[segment].WP[next(4)].Column = std::uint8_t(next(64));
        else
            current.Info[segment][next(1024)] = std::uint8_t(next(4));
        const std::string path = PathOf(Paths, file);
        const TBytes bytes = FileOf(file, current);
        switch (next(4)) {
        case 0: // in place
            WriteFile(path, bytes);
            break;
        case 1: // a new file renamed over the old
            WriteFile(path + ".new", bytes);
            QCOMPARE(std::rename((path + ".new").c_str(), path.c_str()), 0);
            break;
        case 2: // deleted and written again
            QCOMPARE(std::remove(path.c_str()), 0);
            WriteFile(path, bytes);
            break;
        default: // cut short, then written whole
            WriteFile(path,
                      TBytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)));
            WriteFile(path, bytes);
            break;
        }
        if (save % 100 == 0) { // now and then the editor pauses, and the window catches up
            const TComparison expected = CompareLevels(base, StoreOf(current));
            QTRY_VERIFY_WITH_TIMEOUT(frm->LevelChanges().List() == expected.Changes, 10000);
        }
    }
    const double seconds = double(timer.elapsed()) / 1000;
    QVERIFY(driver.Seen.isEmpty());
    QCOMPARE(OpenDescriptors(), descriptors);
    const long grown = ResidentKiB() - resident;
    // AddressSanitizer keeps freed memory in quarantine: resident memory is no measure there.
    if (!UnderAddressSanitizer)
        QVERIFY2(grown < 8 * 1024,
                 qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(grown)));
    qInfo("1,000 saves in %.1f s, %d reloads, %zu segments held, descriptors %d before and after, "
          "resident memory grown by %ld KiB",
          seconds, int(loaded.count()), frm->LevelChanges().Base().HeldSegments(), descriptors,
          grown);
}

/* An import into the followed folder reaches the viewer as one change, and the changes it
 * lists are exactly the edit's. */
void TestChanges::anImportIsOneChange()
{
    const QString folder = Dir.filePath(QStringLiteral("imported")),
                  pictures = Dir.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(pictures));
    const TLevelPaths paths = LevelPathsInFolder(QFile::encodeName(folder).toStdString());
    const TMapStore original = StoreOf(MixedLevel(2, 41));
    WriteLevelFiles(original, paths);
    frm->OpenLevel(paths);
    QVERIFY(frm->FollowingFiles());

    TMapStore edited = StoreOf(MixedLevel(2, 41));
    edited.Segments[2][1][0] ^= 1; // cell (0, 0) of segment (1, 2), as an image editor would
    ExportLevel(edited, ExchangePathsIn(QFile::encodeName(pictures).toStdString()));
    QSignalSpy loaded(frm, &TfrmMain::LevelLoaded);
    QProcess cli;
    cli.start(QStringLiteral(CORVANE_CLI_BINARY),
              {QStringLiteral("import"), QStringLiteral("--force"), pictures, folder});
    QVERIFY(cli.waitForFinished(-1));
    QCOMPARE(cli.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 5000);
    QTest::qWait(1200); // past the follower's quiet time: no second reload comes
    QCOMPARE(loaded.count(), 1);
    const TComparison &changes = frm->LevelChanges().Current();
    QCOMPARE(changes.Changes.size(), std::size_t(1));
    QCOMPARE(changes.Changes[0].At, (TSegmentPos{1, 2}));
    QCOMPARE(changes.Added() + changes.Removed(), std::uint64_t(1));
    QCOMPARE(changes.Info() + changes.Records(), std::uint64_t(0));
}

CORVANE_APP_TEST_MAIN(TestChanges)
#include "tst_changes.moc"
