// Mouse events as the windowing system sends them: moves reach a tracking widget, a second
// press makes a double-click and a right press a context menu, as they do for a person.
#define QTEST_QPA_MOUSE_HANDLING

#include "AppTestMain.h"
#include "Changes.h"
#include "ChangesWindow.h"
#include "CommandLine.h"
#include "Console.h"
#include "FindWindow.h"
#include "KeysWindow.h"
#include "LevelCells.h"
#include "Main.h"
#include "MapPicture.h"
#include "ModalDriver.h"
#include "Overview.h"
#include "Query.h"
#include "Reach.h"
#include "ShownText.h"
#include "TestSupport.h"
#include "UserKeys.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <functional>

/*
 * The map window (the Overview, Ctrl+M): opened it is the overview as it always was; the
 * wheel, the keys and a drag move the view, a click shows a segment, and it follows the
 * main window and every load. What it shows is compared with the drawing's own view, whose
 * pixels tst_map checks against the rules.
 */
class TestMapWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensAsTheOverview();
    void clickShowsASegmentAndADragPans();
    void wheelZoomsAboutTheMouse();
    void keys_data();
    void keys();
    void layersFromTheKeys();
    void theCurrentSegmentStaysInView();
    void anotherSizeShowsTheWholeLevel();
    void countsFollowEveryReload_data();
    void countsFollowEveryReload();
    void openedFromTheCommandLine();
    void openedOnTheSegmentShown_data();
    void openedOnTheSegmentShown();
    void mapPlaces_data();
    void mapPlaces();
    void aLoadEmptiesTheMap_data();
    void aLoadEmptiesTheMap();
    void internalErrorsStayOffTheBox_data();
    void internalErrorsStayOffTheBox();
    void programKeysFromEveryWindow_data();
    void programKeysFromEveryWindow();
    void textAndTheMapKeepTheirKeys();
    void statusLineSaysTheScaleAndThePointer_data();
    void statusLineSaysTheScaleAndThePointer();
    void tooltipCountsThePixelsSetCells_data();
    void tooltipCountsThePixelsSetCells();
    void gestures_data();
    void gestures();
    void doubleClickShowsTheSegmentThenZooms();
    void rightClickOpensTheMapMenu();
    void findMarksHideAndShowWithF();
    void reachLayerWithR();
    void reachTip_data();
    void reachTip();
    void f8BringsTheProblemIntoTheMapsView();

private:
    void Load(const TLevelPaths &paths);
    TMapCanvas *OpenMap();
    /* The drawing's own picture of what the canvas says it shows. */
    QImage Expected(TMapCanvas *canvas) const;

    QTemporaryDir Dir;
    TLevelPaths Paths8, Paths2;
    TfrmMain *frm = nullptr;
};

namespace {

void SendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Wheel(QWidget *widget, QPoint pos, int delta, Qt::KeyboardModifiers modifiers = {},
           int sideways = 0)
{
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(sideways, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

/* Runs body while a popup is expected to open, and hands it to look before closing it. */
bool WithPopup(const std::function<void()> &body, const std::function<void(QMenu *)> &look)
{
    bool looked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            poll.stop();
            looked = true;
            look(popup);
            if (popup->isVisible())
                popup->close();
        }
    });
    poll.start(5);
    body();
    return QTest::qWaitFor([&] { return looked; }, 5000);
}

std::optional<TSegmentPos> At(std::uint32_t x, std::uint32_t y)
{
    return TSegmentPos{x, y};
}

} // namespace

void TestMapWindow::initTestCase()
{
    QVERIFY(Dir.isValid());
    QVERIFY(QDir(Dir.path()).mkpath(QStringLiteral("8")));
    QVERIFY(QDir(Dir.path()).mkpath(QStringLiteral("2")));
    Paths8 = WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("8"))).toStdString(),
                        MixedLevel(3, 21));
    Paths2 = WriteLevel(QFile::encodeName(Dir.filePath(QStringLiteral("2"))).toStdString(),
                        MixedLevel(1, 22));
}

void TestMapWindow::init()
{
    frm = new TfrmMain;
    frm->show();
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
}

void TestMapWindow::cleanup()
{
    delete frm;
    frm = nullptr;
}

void TestMapWindow::Load(const TLevelPaths &paths)
{
    frm->OpenLevel(paths);
    QVERIFY(frm->CurrentSegment().has_value());
}

TMapCanvas *TestMapWindow::OpenMap()
{
    if (!frm->frmOverview || !frm->frmOverview->isVisible())
        frm->ToggleOverview();
    [&] { QVERIFY(QTest::qWaitForWindowExposed(frm->frmOverview)); }();
    return frm->frmOverview->Canvas;
}

QImage TestMapWindow::Expected(TMapCanvas *canvas) const
{
    const Views::TMapView view = canvas->View();
    QImage image(view.Width, view.Height, QImage::Format_RGB32);
    Views::DrawMap({reinterpret_cast<TPixel *>(image.bits()), view.Width, view.Height,
                    image.bytesPerLine() / 4},
                   TfrmMain::Store(), nullptr, view, canvas->Layers());
    return image;
}

void TestMapWindow::opensAsTheOverview()
{
    QTest::keyClick(frm, Qt::Key_M, Qt::ControlModifier);
    QVERIFY(frm->frmOverview);
    TfrmOverview *overview = frm->frmOverview;
    QVERIFY(QTest::qWaitForWindowExposed(overview));
    QCOMPARE(overview->windowTitle(), QStringLiteral("Overview"));
    QVERIFY(overview->Nothing->isVisible()); // nothing to show before a load
    QVERIFY(!overview->Canvas->isVisible());

    Load(Paths8);
    QVERIFY(!overview->Nothing->isVisible());
    QCOMPARE(overview->Canvas->size(), QSize(512, 512));
    frm->MoveTo(2, 6);
    // Today's overview picture with the yellow outline, pixel for pixel.
    const QImage shown = overview->Canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = OverviewPicture(TfrmMain::Store());
    const QRect square(2 * 64, (7 - 6) * 64, 64, 64);
    for (int py = 0; py < 512; ++py)
        for (int px = 0; px < 512; ++px) {
            const QPoint p(px, py);
            const bool edge = square.contains(p)
                && (px == square.left() || px == square.right() || py == square.top()
                    || py == square.bottom());
            const QRgb want = edge ? qRgb(255, 255, 0) : picture.pixel(p);
            if (shown.pixel(p) != want)
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(px).arg(py)));
        }

    // A reload follows into the view, but leaves the window and the view as the user left them.
    overview->resize(300, 280 + overview->Status->height()); // the status line under the view
    QTRY_COMPARE(overview->Canvas->size(), QSize(300, 280));
    overview->Canvas->ShowAt(1, 2 * 64 + 40, 6 * 64 + 20); // segment (2, 6) in view
    const Views::TMapView before = overview->Canvas->View();
    frm->ReloadLevel();
    QCOMPARE(overview->Canvas->size(), QSize(300, 280));
    QCOMPARE(overview->Canvas->View().Exponent, before.Exponent);
    QCOMPARE(overview->Canvas->View().Left, before.Left);

    // Ctrl+M again, in either window, hides it; closing it hides it too.
    overview->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(overview));
    QTest::keyClick(overview, Qt::Key_M, Qt::ControlModifier);
    QVERIFY(!overview->isVisible());
    frm->ToggleOverview();
    QVERIFY(overview->isVisible());
    overview->close();
    QVERIFY(!overview->isVisible());
    QCOMPARE(frm->frmOverview, overview);
}

void TestMapWindow::clickShowsASegmentAndADragPans()
{
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    QCOMPARE(canvas->View().Left, 0);
    QCOMPARE(canvas->View().Top, 0);
    // A click: press and release without moving.
    SendMouse(canvas, QEvent::MouseButtonPress, QPoint(5 * 64 + 10, 1 * 64 + 63), Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseButtonRelease, QPoint(5 * 64 + 10, 1 * 64 + 63), Qt::NoButton);
    QCOMPARE(frm->CurrentSegment(), At(5, 6));

    // A drag moves the view by what the mouse moved, and shows no segment.
    const Views::TMapView before = canvas->View();
    SendMouse(canvas, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseMove, QPoint(130, 90), Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseMove, QPoint(160, 70), Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseButtonRelease, QPoint(160, 70), Qt::NoButton);
    QCOMPARE(canvas->View().Left, before.Left - 60);
    QCOMPARE(canvas->View().Top, before.Top + 30);
    QCOMPARE(frm->CurrentSegment(), At(5, 6));
    QVERIFY(canvas->Shown() == Expected(canvas));

    // A click on what lies outside the level shows nothing new.
    SendMouse(canvas, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseButtonRelease, QPoint(20, 20), Qt::NoButton);
    QCOMPARE(frm->CurrentSegment(), At(5, 6));
}

void TestMapWindow::wheelZoomsAboutTheMouse()
{
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    const QPoint mouse(77, 301);
    const Views::TMapCell cell = Views::MapCellAt(8, canvas->View(), mouse.x(), mouse.y());
    const int exponent = canvas->View().Exponent;
    Wheel(canvas, mouse, 120);
    QCOMPARE(canvas->View().Exponent, exponent + 1);
    const Views::TMapCell after = Views::MapCellAt(8, canvas->View(), mouse.x(), mouse.y());
    QCOMPARE(after.Column, cell.Column);
    QCOMPARE(after.Row, cell.Row);
    QVERIFY(canvas->Shown() == Expected(canvas));
    // A touchpad's small steps add up to one.
    Wheel(canvas, mouse, 60);
    QCOMPARE(canvas->View().Exponent, exponent + 1);
    Wheel(canvas, mouse, 60);
    QCOMPARE(canvas->View().Exponent, exponent + 2);
    Wheel(canvas, mouse, -240);
    QCOMPARE(canvas->View().Exponent, exponent);
    // No further than the scales go.
    Wheel(canvas, mouse, 120 * 40);
    QCOMPARE(canvas->View().Exponent, Views::MapLargestExponent);
    Wheel(canvas, mouse, -120 * 40);
    QCOMPARE(canvas->View().Exponent, Views::MapSmallestExponentFor(8));
    QVERIFY(canvas->Shown() == Expected(canvas));
}

void TestMapWindow::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("exponent"); // after the key, from 1 pixel a cell
    QTest::addColumn<int>("dx"); // the view's move, in its own pixels
    QTest::addColumn<int>("dy");
    QTest::newRow("+") << int(Qt::Key_Plus) << 1 << 0 << 0;
    QTest::newRow("=") << int(Qt::Key_Equal) << 1 << 0 << 0;
    QTest::newRow("-") << int(Qt::Key_Minus) << -1 << 0 << 0;
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << -128 << 0;
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 128 << 0;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 0 << -128;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 0 << 128;
}

void TestMapWindow::keys()
{
    QFETCH(int, key);
    QFETCH(int, exponent);
    QFETCH(int, dx);
    QFETCH(int, dy);
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    QCOMPARE(canvas->size(), QSize(512, 512));
    canvas->ShowAt(0, 200, 300);
    const Views::TMapView before = canvas->View();
    QTest::keyClick(canvas, Qt::Key(key));
    const Views::TMapView after = canvas->View();
    QCOMPARE(after.Exponent, exponent);
    if (exponent == 0) {
        QCOMPARE(after.Left - before.Left, dx);
        QCOMPARE(after.Top - before.Top, dy);
    } else { // about the middle: the cell there stays there
        const Views::TMapCell was = Views::MapCellAt(8, before, 256, 256);
        const Views::TMapCell is = Views::MapCellAt(8, after, 256, 256);
        QVERIFY(std::abs(was.Column - is.Column) <= 1 && std::abs(was.Row - is.Row) <= 1);
    }
    // 0: the whole level, the largest scale at which it fits, in the middle.
    QTest::keyClick(canvas, Qt::Key_0);
    const Views::TMapView whole = canvas->View();
    QCOMPARE(whole.Exponent, 0);
    QCOMPARE(whole.Left, 0);
    QCOMPARE(whole.Top, 0);
    QVERIFY(canvas->Shown() == Expected(canvas));
}

void TestMapWindow::layersFromTheKeys()
{
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    canvas->ShowAt(3, 3 * 64 + 20, 4 * 64 + 20);
    QVERIFY(!canvas->Layers().Info && !canvas->Layers().Waypoints && !canvas->Layers().Grid);
    const QImage plain = canvas->Shown();
    for (const Qt::Key key : {Qt::Key_I, Qt::Key_W, Qt::Key_G}) {
        QTest::keyClick(canvas, key);
        QVERIFY(canvas->Shown() == Expected(canvas));
    }
    QVERIFY(canvas->Layers().Info && canvas->Layers().Waypoints && canvas->Layers().Grid);
    QVERIFY(canvas->Shown() != plain);
    for (const Qt::Key key : {Qt::Key_I, Qt::Key_W, Qt::Key_G})
        QTest::keyClick(canvas, key);
    QVERIFY(canvas->Shown() == plain);
}

void TestMapWindow::theCurrentSegmentStaysInView()
{
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    canvas->ShowAt(4, 0, 0); // 16 pixels a cell: a segment is 1,024 pixels
    for (const TSegmentPos at : {TSegmentPos{7, 7}, TSegmentPos{0, 3}, TSegmentPos{5, 0}}) {
        frm->MoveTo(at.X, at.Y);
        QVERIFY(canvas->rect().contains(canvas->SquareOf(at.X, at.Y).center()));
    }
    // A move within the view leaves the view alone.
    canvas->ShowAt(0, 256, 256);
    const Views::TMapView before = canvas->View();
    frm->MoveTo(3, 3);
    QCOMPARE(canvas->View().Left, before.Left);
    QCOMPARE(canvas->View().Top, before.Top);
}

void TestMapWindow::anotherSizeShowsTheWholeLevel()
{
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    canvas->ShowAt(4, 17, 99);
    Load(Paths2);
    QCOMPARE(canvas->View().Exponent, Views::OverviewExponent(2));
    QCOMPARE(canvas->size(), QSize(512, 512));
    QCOMPARE(canvas->View().Left, 0);
    QCOMPARE(canvas->View().Top, 0);
    QVERIFY(canvas->Shown() == Expected(canvas));

    // A reload that finds the level of another size: the note saying the changes start
    // again comes under the status line, the window grows by it, and the view keeps its size
    // and shows the new level whole.
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const TLevelPaths paths = WriteLevel(folder, MixedLevel(1, 23));
    Load(paths);
    QVERIFY(frm->frmOverview->Note->isHidden());
    WriteLevel(folder, MixedLevel(3, 24));
    QVERIFY(ActivateWindow(frm->frmOverview));
    QVERIFY(PressKey(Qt::Key_F5));
    QCOMPARE(TfrmMain::Store().SegmentCount, 8u);
    QVERIFY(frm->frmOverview->Note->isVisible());
    QCoreApplication::processEvents(); // the layout runs
    QCOMPARE(canvas->size(), QSize(512, 512));
    QCOMPARE(canvas->View().Exponent, Views::OverviewExponent(8));
    QCOMPARE(canvas->View().Left, 0);
    QCOMPARE(canvas->View().Top, 0);
    QVERIFY(canvas->Shown() == Expected(canvas));
}

void TestMapWindow::countsFollowEveryReload_data()
{
    QTest::addColumn<int>("exponent");
    QTest::addColumn<bool>("fails");
    QTest::addRow("the same size") << 3 << false;
    QTest::addRow("another size") << 2 << false;
    QTest::addRow("the same size, failing at the waypoints") << 3 << true;
}

/* Zoomed out, the map draws from counts made as the load reads: after every reload they are
 * the level's on view, and a reload that fails half way leaves them the level's it put back. */
void TestMapWindow::countsFollowEveryReload()
{
    QFETCH(int, exponent);
    QFETCH(bool, fails);
    const QString folder = QStringLiteral("reload-%1").arg(QTest::currentDataTag());
    QVERIFY(QDir(Dir.path()).mkpath(folder));
    const std::string dir = QFile::encodeName(Dir.filePath(folder)).toStdString();
    const TLevelPaths paths = WriteLevel(dir, MixedLevel(3, 40));
    Load(paths);
    TMapCanvas *canvas = OpenMap();
    const auto zoomedOut = [&] {
        const std::int64_t middle = std::int64_t(TfrmMain::Store().SegmentCount) * 32 + 3;
        canvas->ShowAt(-3, middle, middle);
        QCOMPARE(canvas->View().Exponent, -3);
        QVERIFY(canvas->Shown() == Expected(canvas));
    };
    zoomedOut();

    WriteLevel(dir, MixedLevel(exponent, 41));
    if (fails)
        QVERIFY(QFile::resize(QString::fromStdString(paths.Waypoints), 10));
    try {
        frm->ReloadLevel();
        QVERIFY(!fails);
    } catch (const ELevelError &) {
        QVERIFY(fails);
    }
    QCOMPARE(TfrmMain::Store().SegmentCount, fails ? 8u : 1u << exponent);
    zoomedOut();
}

void TestMapWindow::openedFromTheCommandLine()
{
    frm->OpenAtStart(Paths8, std::nullopt, std::nullopt, TMapPlace{-1, 100, 200});
    frm->update(); // the level opens after the window's next paint
    QTRY_VERIFY(frm->frmOverview && frm->frmOverview->isVisible());
    const Views::TMapView view = frm->frmOverview->Canvas->View();
    QCOMPARE(view.Exponent, -1);
    const Views::TMapView want = Views::MapViewAt(8, -1, 100, 200, view.Width, view.Height);
    QCOMPARE(view.Left, want.Left);
    QCOMPARE(view.Top, want.Top);
}

/* A scale alone, or a centre outside the level, centres the map on the segment shown. */
void TestMapWindow::openedOnTheSegmentShown_data()
{
    QTest::addColumn<qint64>("x");
    QTest::addColumn<qint64>("y");
    QTest::addColumn<bool>("onSegment");
    QTest::newRow("a scale alone") << qint64(0) << qint64(0) << true;
    QTest::newRow("beyond the right") << qint64(512) << qint64(100) << false;
    QTest::newRow("below the bottom") << qint64(100) << qint64(-1) << false;
    QTest::newRow("far above") << qint64(100) << qint64(2000000) << false;
}

void TestMapWindow::openedOnTheSegmentShown()
{
    QFETCH(qint64, x);
    QFETCH(qint64, y);
    QFETCH(bool, onSegment);
    TMapPlace place{-1, x, y};
    place.OnSegment = onSegment;
    frm->OpenAtStart(Paths8, TSegmentPos{3, 5}, std::nullopt, place);
    frm->update(); // the level opens after the window's next paint
    QTRY_VERIFY(frm->frmOverview && frm->frmOverview->isVisible());
    QCOMPARE(frm->CurrentSegment(), std::optional<TSegmentPos>(TSegmentPos{3, 5}));
    const Views::TMapView view = frm->frmOverview->Canvas->View();
    QCOMPARE(view.Exponent, -1);
    const Views::TMapView want =
        Views::MapViewAt(8, -1, 3 * 64 + 32, 5 * 64 + 32, view.Width, view.Height);
    QCOMPARE(view.Left, want.Left);
    QCOMPARE(view.Top, want.Top);
}

void TestMapWindow::mapPlaces_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("usage");
    QTest::addColumn<int>("exponent"); // 99: --map alone
    QTest::addColumn<qint64>("x");
    QTest::addColumn<qint64>("y");
    QTest::addColumn<bool>("onSegment");
    const QString level = QStringLiteral("somewhere");
    QTest::newRow("alone, last") << QStringList{level, QStringLiteral("--map")} << false << 99
                                 << qint64(0) << qint64(0) << false;
    QTest::newRow("alone, before the level") << QStringList{QStringLiteral("--map"), level} << false
                                             << 99 << qint64(0) << qint64(0) << false;
    QTest::newRow("a place") << QStringList{level, QStringLiteral("--map"),
                                            QStringLiteral("1/8@2048,-16")}
                             << false << -3 << qint64(2048) << qint64(-16) << false;
    QTest::newRow("joined") << QStringList{level, QStringLiteral("--map=16@1,2")} << false << 4
                            << qint64(1) << qint64(2) << false;
    QTest::newRow("no power of two")
        << QStringList{level, QStringLiteral("--map"), QStringLiteral("3@1,2")} << true << 0
        << qint64(0) << qint64(0) << false;
    QTest::newRow("no centre") << QStringList{level, QStringLiteral("--map=4@")} << true << 0
                               << qint64(0) << qint64(0) << false;
    QTest::newRow("no level") << QStringList{QStringLiteral("--map")} << true << 0 << qint64(0)
                              << qint64(0) << false;
    QTest::newRow("a scale alone")
        << QStringList{level, QStringLiteral("--map"), QStringLiteral("4")} << false << 2
        << qint64(0) << qint64(0) << true;
    QTest::newRow("a scale alone, before the level")
        << QStringList{QStringLiteral("--map"), QStringLiteral("1/8"), level} << false << -3
        << qint64(0) << qint64(0) << true;
    QTest::newRow("a scale alone, joined") << QStringList{QStringLiteral("--map=1/4096"), level}
                                           << false << -12 << qint64(0) << qint64(0) << true;
    // A number is taken as --map's value, and a wrong one said as such, not as a path.
    QTest::newRow("a scale that is no power of two")
        << QStringList{level, QStringLiteral("--map"), QStringLiteral("3")} << true << 0
        << qint64(0) << qint64(0) << false;
    QTest::newRow("a folder after --map")
        << QStringList{QStringLiteral("--map"), QStringLiteral("./4")} << false << 99 << qint64(0)
        << qint64(0) << false;
}

void TestMapWindow::mapPlaces()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, usage);
    QFETCH(int, exponent);
    QFETCH(qint64, x);
    QFETCH(qint64, y);
    QFETCH(bool, onSegment);
    arguments.prepend(QStringLiteral("Corvane"));
    const TCommandLine command = ParseCommandLine(arguments);
    if (usage) {
        QCOMPARE(command.Action, TCommandLine::UsageError);
        QVERIFY2(command.Text.contains(QStringLiteral("--map")), qPrintable(command.Text));
        return;
    }
    QCOMPARE(command.Action, TCommandLine::Run);
    QVERIFY(command.Level && command.Map);
    QCOMPARE(command.Map->Exponent.value_or(99), exponent);
    QCOMPARE(command.Map->X, x);
    QCOMPARE(command.Map->Y, y);
    QCOMPARE(command.Map->OnSegment, onSegment);
}

void TestMapWindow::aLoadEmptiesTheMap_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("box"); // what the error box says, if anything
    QTest::newRow("Load maps, cancelled") << "cancel"
                                          << "";
    QTest::newRow("Load maps, failing at the waypoints") << "fail"
                                                         << "Files don't match.";
    QTest::newRow("a drop that fails")
        << "drop"
        << "Error opening file: /nonexistent/Infantry1Level0Map.raw.";
    QTest::newRow("a reload of another size") << "resize"
                                              << "";
}

/* With the map open, whatever empties the store empties the map first: it shows what it
 * showed before the first load, and nothing of the drawing's own reaches a box. */
void TestMapWindow::aLoadEmptiesTheMap()
{
    QFETCH(QString, how);
    QFETCH(QString, box);
    const QString folder = QStringLiteral("empties-%1").arg(QTest::currentDataTag());
    QVERIFY(QDir(Dir.path()).mkpath(folder));
    const std::string dir = QFile::encodeName(Dir.filePath(folder)).toStdString();
    const TLevelPaths paths = WriteLevel(dir, MixedLevel(3, 50));
    Load(paths);
    OpenMap();
    TfrmOverview *overview = frm->frmOverview;
    QVERIFY(ActivateWindow(frm));

    TModalDriver driver;
    if (how == QLatin1String("cancel")) {
        driver.Cancel();
        QTest::mouseClick(frm->btnLoad, Qt::LeftButton);
    } else if (how == QLatin1String("fail")) {
        driver.Choose(PathFromSystem(paths.SegmentMap))
            .Choose(PathFromSystem(Paths2.Waypoints))
            .CloseBox();
        QTest::mouseClick(frm->btnLoad, Qt::LeftButton);
    } else if (how == QLatin1String("drop")) {
        driver.CloseBox();
        Guarded([&] { frm->OpenLevel(LevelPathsInFolder("/nonexistent")); });
    } else {
        WriteLevel(dir, MixedLevel(1, 51));
        QVERIFY(ActivateWindow(overview));
        QVERIFY(PressKey(Qt::Key_F5));
    }
    QVERIFY(driver.Done());
    QStringList said;
    for (const TModalDriver::TSeen &seen : driver.Seen)
        if (seen.Kind != QLatin1String("dialog"))
            said << seen.Text;
    QCOMPARE(said, box.isEmpty() ? QStringList() : QStringList{box});

    if (how == QLatin1String("resize")) {
        QVERIFY(overview->Canvas->isVisible());
        QCOMPARE(overview->Canvas->View().Exponent, Views::OverviewExponent(2));
        QVERIFY(overview->Canvas->Shown() == Expected(overview->Canvas));
    } else {
        QVERIFY(overview->Nothing->isVisible());
        QVERIFY(!overview->Canvas->isVisible());
        // Asked to draw all the same, it draws nothing of a store that is not whole.
        const QImage shown = overview->Canvas->Shown();
        QCOMPARE(shown.pixelColor(0, 0), overview->Canvas->palette().color(QPalette::Window));
        QCOMPARE(shown.pixelColor(shown.width() - 1, shown.height() - 1),
                 overview->Canvas->palette().color(QPalette::Window));
        // The next load shows the map again.
        Load(Paths8);
        QVERIFY(overview->Canvas->isVisible());
        QVERIFY(overview->Canvas->Shown() == Expected(overview->Canvas));
    }
}

void TestMapWindow::internalErrorsStayOffTheBox_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("a file's error") << "map"
                                    << "Files don't match.";
    QTest::newRow("a query's error") << "query"
                                     << "at 5: expected a number after \"=\"";
    QTest::newRow("the drawing's own") << "internal"
                                       << "Something went wrong inside Corvane, and what was "
                                          "asked was not done. What went wrong is on standard "
                                          "error, for a report.";
    QTest::newRow("memory") << "memory"
                            << "Not enough memory to do that.";
}

/* The error box says our own errors as they are, and never the code's words for its own
 * slips: those go to standard error. */
void TestMapWindow::internalErrorsStayOffTheBox()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    TModalDriver driver;
    driver.CloseBox();
    Guarded([&] {
        if (kind == QLatin1String("map"))
            throw EMapError("Files don't match");
        if (kind == QLatin1String("query"))
            TQuery{"u1 ="};
        if (kind == QLatin1String("memory"))
            throw std::bad_alloc();
        throw std::invalid_argument("DrawMap: no level");
    });
    QVERIFY(driver.Done());
    QCOMPARE(driver.Seen.size(), qsizetype(1));
    QCOMPARE(driver.Seen[0].Text, said);
    QCOMPARE(driver.Seen[0].Icon, QMessageBox::Critical);
}

void TestMapWindow::programKeysFromEveryWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const struct {
        const char *Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
    } keys[] = {{"F3", Qt::Key_F3, {}},
                {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier},
                {"F6", Qt::Key_F6, {}},
                {"Shift+F6", Qt::Key_F6, Qt::ShiftModifier},
                {"Ctrl+F", Qt::Key_F, Qt::ControlModifier},
                {"Ctrl+G", Qt::Key_G, Qt::ControlModifier},
                {"Ctrl+D", Qt::Key_D, Qt::ControlModifier},
                {"F1", Qt::Key_F1, {}},
                {"Ctrl+M", Qt::Key_M, Qt::ControlModifier}};
    for (const char *window : {"map", "Find", "Changes", "Keys"})
        for (const auto &key : keys)
            QTest::addRow("%s in %s", key.Name, window)
                << QString::fromLatin1(window) << key.Key << int(key.Modifiers);
}

/* Every key of the program's table works from every window of it, where the focus is as
 * the window opened; a text box keeps its letters and the map its own keys. */
void TestMapWindow::programKeysFromEveryWindow()
{
    QFETCH(QString, window);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // A level with a change since it was opened and a find with matches, at (4, 4).
    const QString folder = QStringLiteral("keys");
    QVERIFY(QDir(Dir.path()).mkpath(folder));
    const std::string dir = QFile::encodeName(Dir.filePath(folder)).toStdString();
    TLevel level = MixedLevel(3, 60);
    const TLevelPaths paths = WriteLevel(dir, level);
    Load(paths);
    level.Waypoints[2 * 8 + 6].R1 ^= 1;
    level.Waypoints[6 * 8 + 1].R2 ^= 1;
    WriteLevel(dir, level);
    frm->ReloadLevel();
    frm->FindQuery(QStringLiteral("set > 2000"));
    frm->MoveTo(4, 4);
    const TSegmentPos start{4, 4};
    QVERIFY(frm->LevelChanges().List().size() == 2);
    QVERIFY(frm->LevelFinding().Matches().size() > 1);

    QVERIFY(ActivateWindow(frm));
    QWidget *target = nullptr;
    if (window == QLatin1String("map")) {
        QVERIFY(PressKey(Qt::Key_M, Qt::ControlModifier));
        target = frm->frmOverview;
    } else if (window == QLatin1String("Find")) {
        QVERIFY(PressKey(Qt::Key_F, Qt::ControlModifier));
        target = frm->frmFind;
    } else if (window == QLatin1String("Changes")) {
        QVERIFY(PressKey(Qt::Key_L, Qt::ControlModifier));
        target = frm->frmChanges;
    } else {
        QVERIFY(PressKey(Qt::Key_F1));
        target = frm->frmKeys;
    }
    QVERIFY(target);
    QVERIFY(ActivateWindow(target));
    QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == target);

    TModalDriver driver; // answers Go to segment, should it open
    QVERIFY(PressKey(key, Qt::KeyboardModifiers(modifiers)));
    const std::optional<TSegmentPos> at = frm->CurrentSegment();
    QVERIFY(at);
    auto is = [&](std::optional<TSegmentPos> expected) {
        return expected && at->X == expected->X && at->Y == expected->Y;
    };
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_F3:
        QVERIFY(is(frm->LevelFinding().Next(start, !shift)));
        break;
    case Qt::Key_F6:
        QVERIFY(is(frm->LevelChanges().Next(start, !shift)));
        break;
    case Qt::Key_F:
        QVERIFY(frm->frmFind && frm->frmFind->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), frm->frmFind);
        break;
    case Qt::Key_G:
        QTRY_COMPARE(driver.Seen.size(), qsizetype(1));
        QCOMPARE(driver.Seen[0].Title, QStringLiteral("Go to segment"));
        break;
    case Qt::Key_D:
        QVERIFY(frm->LevelChanges().Shown);
        break;
    case Qt::Key_F1:
        QVERIFY(frm->frmKeys && frm->frmKeys->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), frm->frmKeys);
        break;
    case Qt::Key_M:
        QCOMPARE(frm->frmOverview && frm->frmOverview->isVisible(), window != QLatin1String("map"));
        break;
    }
    if (key != Qt::Key_G)
        QVERIFY(driver.Seen.isEmpty());
}

/* The letters of a query stay text, and the map keeps its own keys, with the program's keys
 * reaching every window. */
void TestMapWindow::textAndTheMapKeepTheirKeys()
{
    Load(Paths8);
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_F, Qt::ControlModifier));
    QVERIFY(ActivateWindow(frm->frmFind));
    QVERIFY(TypeText(QStringLiteral("wp1 = 0 and set > 1")));
    QCOMPARE(frm->frmFind->Query->currentText(), QStringLiteral("wp1 = 0 and set > 1"));
    QVERIFY(PressKey(Qt::Key_Left, Qt::ControlModifier)); // a word back, not four segments
    QCOMPARE(*frm->CurrentSegment(), (TSegmentPos{0, 0}));

    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_M, Qt::ControlModifier));
    TMapCanvas *canvas = frm->frmOverview->Canvas;
    QVERIFY(ActivateWindow(frm->frmOverview));
    QCOMPARE(QApplication::focusWidget(), canvas);
    const int exponent = canvas->View().Exponent;
    QVERIFY(PressKey(Qt::Key_Plus));
    QCOMPARE(canvas->View().Exponent, exponent + 1);
    QVERIFY(PressKey(Qt::Key_G));
    QVERIFY(canvas->Layers().Grid);
}

void TestMapWindow::statusLineSaysTheScaleAndThePointer_data()
{
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QString>("scale");
    QTest::newRow("4 pixels a cell") << 2 << QStringLiteral("4 pixels a cell");
    QTest::newRow("1 pixel a cell") << 0 << QStringLiteral("1 pixel a cell");
    QTest::newRow("8 cells a pixel") << -3 << QStringLiteral("8 cells a pixel");
}

/* Under the view, without moving it: the scale, the cell and segment under the mouse as the
 * tooltip numbers them, and the layers as the keys turn them on. */
void TestMapWindow::statusLineSaysTheScaleAndThePointer()
{
    QFETCH(int, exponent);
    QFETCH(QString, scale);
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    QLabel *status = frm->frmOverview->Status;
    QTRY_VERIFY(status->isVisible());
    QCOMPARE(canvas->size(), QSize(512, 512)); // the window is taller by the line instead
    QVERIFY(ActivateWindow(frm->frmOverview));
    canvas->ShowAt(exponent, 3 * 64 + 17, 5 * 64 + 9);
    QCOMPARE(status->text(), scale + QStringLiteral(" \u00b7 segment map"));

    const QPoint mouse(259, 250); // near the middle, on the level at every scale
    QTest::mouseMove(canvas, mouse);
    const Views::TMapCell cell = Views::MapCellAt(8, canvas->View(), mouse.x(), mouse.y());
    QVERIFY(cell.Column >= 0 && cell.Row >= 0 && cell.Column < 512 && cell.Row < 512);
    const QString where = QStringLiteral("cell %1, %2 \u00b7 segment %3, %4")
                              .arg(cell.Column)
                              .arg(cell.Row)
                              .arg(cell.Column / 64)
                              .arg(cell.Row / 64);
    QTRY_COMPARE(status->text(),
                 scale + QStringLiteral(" \u00b7 ") + where
                     + QStringLiteral(" \u00b7 segment map"));
    QVERIFY(PressKey(Qt::Key_I));
    QVERIFY(PressKey(Qt::Key_W));
    QVERIFY(PressKey(Qt::Key_G));
    QCOMPARE(status->text(),
             scale + QStringLiteral(" \u00b7 ") + where
                 + QStringLiteral(" \u00b7 info map, waypoints, grid"));
    // Off the level the line says so; off the view it leaves the pointer out.
    canvas->ShowAt(exponent, 0, 0);
    QTest::mouseMove(canvas, QPoint(2, 2));
    QTRY_VERIFY(status->text().contains(QStringLiteral(" \u00b7 outside the level \u00b7 ")));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    QCOMPARE(status->text(), scale + QStringLiteral(" \u00b7 info map, waypoints, grid"));
}

void TestMapWindow::tooltipCountsThePixelsSetCells_data()
{
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QPoint>("at"); // the view's pixel, the level whole in the view
    QTest::newRow("1/8 inside") << -3 << QPoint(21, 37);
    QTest::newRow("1/16") << -4 << QPoint(10, 20);
    QTest::newRow("1/64 a segment") << -6 << QPoint(5, 2);
    QTest::newRow("1/512 the whole level") << -9 << QPoint(0, 0);
}

/* Zoomed out the tooltip counts every cell of the pixel's square, as a plain count of the
 * cells' bits does, then names the square's top left cell. */
void TestMapWindow::tooltipCountsThePixelsSetCells()
{
    QFETCH(int, exponent);
    QFETCH(QPoint, at);
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    canvas->ShowAt(exponent, 256, 256);
    const Views::TMapView view = canvas->View();
    const QPoint mouse(at.x() - int(view.Left), at.y() - int(view.Top));
    const int g = 1 << -exponent;
    const TMapStore &store = TfrmMain::Store();
    int set = 0;
    for (int py = at.y() * g; py < (at.y() + 1) * g; ++py)
        for (int px = at.x() * g; px < (at.x() + 1) * g; ++px) {
            const int row = 511 - py; // from the bottom
            set += SegmentBit(store.Segments[row / 64][px / 64], row % 64, px % 64);
        }
    QHelpEvent help(QEvent::ToolTip, mouse, canvas->mapToGlobal(mouse));
    QApplication::sendEvent(canvas, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    const QStringList lines = QToolTip::text().split(QLatin1Char('\n'));
    QToolTip::hideText();
    QCOMPARE(lines[0],
             QStringLiteral("%1 \u00d7 %1 cells, %2 set; its top left one:")
                 .arg(QString::fromStdString(GroupedNumber(g)))
                 .arg(QString::fromStdString(GroupedNumber(set))));
    QVERIFY(set > 0 && set < g * g); // a pixel whose top left cell alone would not tell
    QVERIFY2(lines[1].contains(QStringLiteral("cell %1, ").arg(at.x() * g % 64)),
             qPrintable(lines[1]));
}

void TestMapWindow::gestures_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("exponent"); // after it, from 1 pixel a cell
    QTest::addColumn<int>("dx"); // the view's move, in its own pixels, at 1 pixel a cell
    QTest::newRow("Ctrl+wheel") << "Ctrl+wheel" << 1 << 0;
    QTest::newRow("Ctrl+wheel back") << "Ctrl+wheel back" << -1 << 0;
    QTest::newRow("Shift+wheel") << "Shift+wheel" << 0 << -64;
    QTest::newRow("Shift+wheel back") << "Shift+wheel back" << 0 << 64;
    QTest::newRow("sideways wheel") << "sideways wheel" << 0 << -64;
    QTest::newRow("half a sideways step") << "half a sideways step" << 0 << -32;
    QTest::newRow("Ctrl++") << "Ctrl++" << 1 << 0;
    QTest::newRow("Ctrl+=") << "Ctrl+=" << 1 << 0;
    QTest::newRow("Ctrl+-") << "Ctrl+-" << -1 << 0;
    QTest::newRow("Ctrl+0") << "Ctrl+0" << 0 << 0;
}

/* The zoom and pan gestures of other programs do here what their plain forms do. */
void TestMapWindow::gestures()
{
    QFETCH(QString, gesture);
    QFETCH(int, exponent);
    QFETCH(int, dx);
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    QVERIFY(ActivateWindow(frm->frmOverview));
    QCOMPARE(QApplication::focusWidget(), canvas);
    canvas->ShowAt(0, 200, 300);
    const Views::TMapView before = canvas->View();
    const QPoint mouse(100, 400);
    const struct {
        const char *Name;
        int Delta, Sideways;
        Qt::KeyboardModifiers Modifiers;
        int Key;
    } steps[] = {
        {"Ctrl+wheel", 120, 0, Qt::ControlModifier, 0},
        {"Ctrl+wheel back", -120, 0, Qt::ControlModifier, 0},
        {"Shift+wheel", 120, 0, Qt::ShiftModifier, 0},
        {"Shift+wheel back", -120, 0, Qt::ShiftModifier, 0},
        {"sideways wheel", 0, 120, {}, 0},
        {"half a sideways step", 0, 60, {}, 0},
        {"Ctrl++", 0, 0, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Plus},
        {"Ctrl+=", 0, 0, Qt::ControlModifier, Qt::Key_Equal},
        {"Ctrl+-", 0, 0, Qt::ControlModifier, Qt::Key_Minus},
        {"Ctrl+0", 0, 0, Qt::ControlModifier, Qt::Key_0},
    };
    for (const auto &step : steps) {
        if (gesture != QLatin1String(step.Name))
            continue;
        if (step.Key)
            QVERIFY(PressKey(step.Key, step.Modifiers));
        else
            Wheel(canvas, mouse, step.Delta, step.Modifiers, step.Sideways);
    }
    const Views::TMapView after = canvas->View();
    QCOMPARE(after.Exponent, exponent);
    if (gesture == QLatin1String("Ctrl+0")) { // the whole level, as 0 shows it
        QCOMPARE(after.Left, 0);
        QCOMPARE(after.Top, 0);
    } else if (gesture.contains(QLatin1String("wheel")) && exponent != 0) { // about the mouse
        const Views::TMapCell was = Views::MapCellAt(8, before, mouse.x(), mouse.y());
        const Views::TMapCell is = Views::MapCellAt(8, after, mouse.x(), mouse.y());
        QVERIFY(std::abs(was.Column - is.Column) <= 1 && std::abs(was.Row - is.Row) <= 1);
    } else if (exponent == 0) {
        QCOMPARE(after.Left - before.Left, dx);
        QCOMPARE(after.Top, before.Top);
    }
    QVERIFY(canvas->Shown() == Expected(canvas));
}

/* A double-click: its first click shows the segment and leaves the view be, its second
 * zooms in about the point. */
void TestMapWindow::doubleClickShowsTheSegmentThenZooms()
{
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    canvas->ShowAt(3, 2 * 64 + 60, 5 * 64 + 60); // a segment is 512 pixels: its middle off
    const QPoint mouse(400, 400);
    const Views::TMapView before = canvas->View();
    const Views::TMapCell cell = Views::MapCellAt(8, before, mouse.x(), mouse.y());
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, mouse);
    QCOMPARE(frm->CurrentSegment(),
             At(std::uint32_t(cell.Column / 64), std::uint32_t(cell.Row / 64)));
    QVERIFY(!canvas->rect().contains(canvas->SquareOf(cell.Column / 64, cell.Row / 64).center()));
    QCOMPARE(canvas->View().Exponent, 4);
    const Views::TMapCell after = Views::MapCellAt(8, canvas->View(), mouse.x(), mouse.y());
    QCOMPARE(after.Column, cell.Column);
    QCOMPARE(after.Row, cell.Row);
}

/* A right-click opens the map's menu: its own items, checked as the layers are, then the
 * program's actions; an item does what its key does. */
void TestMapWindow::rightClickOpensTheMapMenu()
{
    Load(Paths8);
    TMapCanvas *canvas = OpenMap();
    QVERIFY(ActivateWindow(frm->frmOverview));
    QVERIFY(PressKey(Qt::Key_G));
    const QPoint mouse(100, 120);
    const Views::TMapCell cell = Views::MapCellAt(8, canvas->View(), mouse.x(), mouse.y());
    QStringList items;
    QList<bool> checked;
    QVERIFY(WithPopup([&] { QTest::mouseClick(canvas, Qt::RightButton, {}, mouse); },
                      [&](QMenu *menu) {
                          for (const QAction *item : menu->actions()) {
                              items
                                  << (item->isSeparator() ? QStringLiteral("----") : item->text());
                              checked << item->isChecked();
                          }
                          QCOMPARE(menu->objectName(), QStringLiteral("MapMenu"));
                          // Chosen with the keys, as a person would: down to Zoom in.
                          QTest::keyClick(menu, Qt::Key_Down);
                          QTest::keyClick(menu, Qt::Key_Return);
                      }));
    const QStringList own{QStringLiteral("Zoom in\t+"),     QStringLiteral("Zoom out\t\u2212"),
                          QStringLiteral("Whole level\t0"), QStringLiteral("----"),
                          QStringLiteral("Info map\tI"),    QStringLiteral("Waypoints\tW"),
                          QStringLiteral("Grid\tG"),        QStringLiteral("Find marks\tF"),
                          QStringLiteral("Reach\tR"),       QStringLiteral("----")};
    QVERIFY(items.size() > own.size());
    QCOMPARE(items.mid(0, own.size()), own);
    QCOMPARE(items[own.size()], QStringLiteral("Load maps\u2026"));
    QCOMPARE(items.last(), QStringLiteral("About Corvane"));
    QVERIFY(!checked[4] && !checked[5] && checked[6]); // only the grid is on
    // Zoom in about the point of the click.
    QTRY_COMPARE(canvas->View().Exponent, 1);
    const Views::TMapCell after = Views::MapCellAt(8, canvas->View(), mouse.x(), mouse.y());
    QCOMPARE(after.Column, cell.Column);
    QCOMPARE(after.Row, cell.Row);

    // A layer from the menu, and a program's action from it.
    QVERIFY(WithPopup([&] { QTest::mouseClick(canvas, Qt::RightButton, {}, mouse); },
                      [&](QMenu *menu) {
                          for (QAction *item : menu->actions())
                              if (item->text().startsWith(QStringLiteral("Waypoints\t")))
                                  item->trigger();
                      }));
    QVERIFY(canvas->Layers().Waypoints);
    QVERIFY(WithPopup([&] { QTest::mouseClick(canvas, Qt::RightButton, {}, mouse); },
                      [&](QMenu *menu) {
                          for (QAction *item : menu->actions())
                              if (item->text().startsWith(QStringLiteral("Keys\t")))
                                  item->trigger();
                      }));
    QTRY_VERIFY(frm->frmKeys && frm->frmKeys->isVisible());
}

/* F hides a find's marks and shows them again; the current segment's outline stays on top of
 * them either way. */
void TestMapWindow::findMarksHideAndShowWithF()
{
    Load(Paths8);
    frm->FindQuery(QStringLiteral("set > 0"));
    const std::vector<TSegmentPos> &found = frm->LevelFinding().Matches();
    QVERIFY(found.size() > 2);
    frm->MoveTo(found[1].X, found[1].Y);
    TMapCanvas *canvas = OpenMap();
    QVERIFY(ActivateWindow(frm->frmOverview));
    canvas->ShowAt(-5, 256, 256); // a segment 2 pixels: the matches filled
    QVERIFY(canvas->Layers().Found);
    const QImage marked = canvas->Shown();
    const QRect current = canvas->SquareOf(found[1].X, found[1].Y);
    QCOMPARE(marked.pixel(current.topLeft()), qRgb(255, 255, 0));
    QVERIFY(frm->frmOverview->Status->text().endsWith(QStringLiteral("find marks")));

    QVERIFY(PressKey(Qt::Key_F));
    QVERIFY(!canvas->Layers().Found);
    QVERIFY(canvas->Shown() == Expected(canvas));
    QVERIFY(canvas->Shown() != marked);
    QCOMPARE(canvas->Shown().pixel(current.topLeft()), qRgb(255, 255, 0));
    QVERIFY(frm->frmOverview->Status->text().endsWith(QStringLiteral("find marks hidden")));
    // A new find keeps them hidden until F shows them.
    frm->FindQuery(QStringLiteral("set > 1"));
    QVERIFY(!canvas->Layers().Found);
    QVERIFY(PressKey(Qt::Key_F));
    QVERIFY(canvas->Layers().Found);
    QVERIFY(canvas->Shown() == Expected(canvas));
}

void TestMapWindow::reachLayerWithR()
{
    // A room sealed off, with no waypoint in it: unreached.
    QTemporaryDir dir;
    TLevelCells cells(2);
    for (std::int64_t i = 0; i <= 40; ++i)
        for (const auto &[x, y] : {std::pair{i, 0}, {i, 40}, {0, i}, {40, i}})
            cells.Set(60 + x, 60 + y);
    cells.Waypoint(200, 200, 1);
    const TLevelPaths paths = WriteLevel(QFile::encodeName(dir.path()).toStdString(), cells.Level);
    frm->OpenLevel(paths);
    TMapCanvas *canvas = OpenMap();
    QVERIFY(ActivateWindow(frm->frmOverview));
    canvas->ShowAt(0, 128, 128);
    const QImage plain = canvas->Shown();
    const QRect square = canvas->SquareOf(1, 1); // within the room: cells 64 to 99
    const QPoint inRoom = square.topLeft() + QPoint(10, square.height() - 10);
    QLabel *status = frm->frmOverview->Status;

    // R asks for the layer: drawn once the reach with its cells is known, off the event loop.
    QVERIFY(PressKey(Qt::Key_R));
    QVERIFY(canvas->ReachShown());
    QVERIFY(QTest::qWaitFor([&] { return canvas->Layers().Reach != nullptr; }, 20000));
    QVERIFY(canvas->Layers().Reach->Cells);
    QVERIFY(canvas->Shown() == Expected(canvas));
    QCOMPARE(canvas->Shown().pixel(inRoom), qRgb(255, 140, 0));
    QVERIFY(status->text().endsWith(QStringLiteral(", reach")));

    // Other rules: the layer waits for the reach by them.
    frm->SetReachRules({false, true});
    QVERIFY(!canvas->Layers().Reach);
    QVERIFY(status->text().endsWith(QStringLiteral(", reach being worked out (diagonal moves)")));
    QVERIFY(QTest::qWaitFor(
        [&] { return canvas->Layers().Reach && canvas->Layers().Reach->Options.Diagonal; }, 20000));
    QVERIFY(canvas->Shown() == Expected(canvas));
    QVERIFY(status->text().endsWith(QStringLiteral(", reach (diagonal moves)")));

    // A door in the room's wall since, and F5: the old level's layer is never drawn over the
    // new one, and the new one has no room apart.
    cells.Set(80, 60, false);
    WriteFile(paths.SegmentMap, SegmentMapFile(cells.Level));
    QVERIFY(PressKey(Qt::Key_F5));
    QVERIFY(QTest::qWaitFor([&] { return canvas->Layers().Reach != nullptr; }, 20000));
    QCOMPARE(canvas->Layers().Reach->UnreachedCells, std::uint64_t(0));
    QVERIFY(canvas->Shown() == Expected(canvas));
    QVERIFY(canvas->Shown().pixel(inRoom) != qRgb(255, 140, 0));

    QVERIFY(PressKey(Qt::Key_R));
    QVERIFY(!canvas->Layers().Reach);
    QVERIFY(!status->text().contains(QStringLiteral("reach")));
}

void TestMapWindow::reachTip_data()
{
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QString>("said"); // the tooltip's lines from "Reach: " on
    QTest::newRow("in a sealed room") << QPoint(80, 80) << "Reach: unreached";
    QTest::newRow("in a room with a waypoint") << QPoint(160, 160) << "Reach: in a region apart";
    QTest::newRow("in the open") << QPoint(30, 200) << "Reach: in the main region";
    QTest::newRow("a wall") << QPoint(100, 70) << "Reach: blocked";
    QTest::newRow("a waypoint on a wall") << QPoint(60, 80) << "Reach: blocked\nBlocked waypoint 2";
    QTest::newRow("a waypoint apart")
        << QPoint(170, 170) << "Reach: in a region apart\nApart waypoint 3";
}

/* With R on, the tooltip says what the cell under the mouse is to the reach. */
void TestMapWindow::reachTip()
{
    QFETCH(QPoint, cell);
    QFETCH(QString, said);
    QTemporaryDir dir;
    TLevelCells cells(2);
    const auto room = [&](int x0, int y0, int x1, int y1) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                cells.Set(x, y, x == x0 || x == x1 || y == y0 || y == y1);
    };
    room(60, 60, 100, 100);
    room(150, 150, 190, 190);
    cells.Waypoint(230, 230, 1); // the first in reading order: its region is the main one
    cells.Waypoint(60, 80, 2);
    cells.Waypoint(170, 170, 3);
    const TLevelPaths paths = WriteLevel(QFile::encodeName(dir.path()).toStdString(), cells.Level);
    frm->OpenLevel(paths);
    TMapCanvas *canvas = OpenMap();
    QVERIFY(ActivateWindow(frm->frmOverview));
    canvas->ShowAt(2, cell.x(), cell.y());
    const auto tip = [&] {
        const QPoint mouse = canvas->PointOf(cell.x(), cell.y()) + QPoint(1, 1);
        QHelpEvent help(QEvent::ToolTip, mouse, canvas->mapToGlobal(mouse));
        QApplication::sendEvent(canvas, &help);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    };
    QVERIFY(!tip().contains(QStringLiteral("Reach")));
    QVERIFY(PressKey(Qt::Key_R));
    QVERIFY(QTest::qWaitFor([&] { return canvas->Layers().Reach != nullptr; }, 20000));
    const QString text = tip();
    // The reach's lines come last, after the cell's own and before the map's hint.
    const qsizetype from = text.indexOf(QStringLiteral("Reach: "));
    QVERIFY2(from > 0, qPrintable(text));
    QCOMPARE(text.mid(from, text.indexOf(QStringLiteral("\n\n"), from) - from), said);
}

void TestMapWindow::f8BringsTheProblemIntoTheMapsView()
{
    // Waypoint 1 of segment 2, 1 stands on a wall near the segment's corner: at 16 pixels a
    // cell the segment is larger than the view, and its middle is far from the waypoint.
    QTemporaryDir dir;
    TLevelCells cells(2);
    cells.Set(188, 74);
    cells.Waypoint(188, 74, 1);
    cells.Waypoint(10, 10, 1);
    const TLevelPaths paths = WriteLevel(QFile::encodeName(dir.path()).toStdString(), cells.Level);
    frm->OpenLevel(paths);
    TMapCanvas *canvas = OpenMap();
    canvas->ShowAt(4, 10, 10);
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_F8));
    QVERIFY(QTest::qWaitFor([&] { return frm->CurrentSegment() == At(2, 1); }, 20000));
    QCOMPARE(canvas->View().Exponent, 4);
    QVERIFY(canvas->rect().contains(canvas->PointOf(188, 74)));
    QVERIFY(canvas->rect().intersects(canvas->SquareOf(2, 1)));
}

CORVANE_APP_TEST_MAIN(TestMapWindow)
#include "tst_mapwindow.moc"
