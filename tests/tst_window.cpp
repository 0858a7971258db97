/*
 * Builds a fresh main window in the geometry, layout and focus tests and checks it partly against
 * fixed numbers, partly against relations between its own controls. A group of controls may
 * therefore move together as long as its edges, gaps and order still agree. The scroll bar keys,
 * the box's title and its text are tested without a window, from tables of input and expected
 * result, before one test throws an error through Guarded() and examines the box that appears. The
 * tests keep no fields; what outlives a window is the store behind TfrmMain::Store(), which has to
 * be empty again once the window is destroyed.
 */
#include "AppTestMain.h"
#include "Controls.h"
#include "Image.h"
#include "Main.h"
#include "ModalDriver.h"
#include "TestSupport.h"
#include "Views.h"

#include <QFontInfo>
#include <QPushButton>
#include <QScreen>

/* The window as it starts: its frame, its layout, its controls; and the error box. */
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they stand here. A slot ending in _data fills
    // the table for the slot of the same name, which then runs once per row, so the two names have
    // to change together.
    void frame();
    void layout_data();
    void layout();
    void controlsInsideTheWindowAndApart();
    void tilesFormAGrid();
    void viewsAreTheirPicturesSize();
    void controlsStandByTheTiles();
    void textsStandInColumns();
    void panelTextsFitBesideTheZoomView();
    void tabOrder();
    void scrollBarKeys_data();
    void scrollBarKeys();
    void boxTitle_data();
    void boxTitle();
    void boxText_data();
    void boxText();
    void errorLeavingAHandlerShowsTheBox();
    void destroyClearsTheStore();
    void applicationIcon();
};

void TestWindow::frame()
{
    TfrmMain frm;
    QCOMPARE(frm.objectName(), QStringLiteral("frmMain"));
    QCOMPARE(frm.windowTitle(), QStringLiteral("Corvane 1.0 by Tamsk"));
    QCOMPARE(frm.size(), QSize(929, 549));
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    QCOMPARE(frm.minimumSize(), QSize(929, 549));
    QCOMPARE(frm.maximumSize(), QSize(929, 549));
    const Qt::WindowFlags flags = frm.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(frm.autoFillBackground());
    QCOMPARE(frm.palette().color(QPalette::Window), QColor(192, 192, 192));

    // QFontInfo describes the font that was really matched, not the one asked for, which is why
    // two families are accepted while the pixel size has to be 11 with either.
    const QFontInfo font(frm.font());
    QCOMPARE(font.pixelSize(), 11);
    QVERIFY2(font.family() == QStringLiteral("MS Sans Serif")
                 || font.family() == QStringLiteral("Liberation Sans"),
             qPrintable(font.family()));

    // The window is centred on the whole screen, with halves rounded down, and max() keeps its top
    // left corner on a screen that is too small. On 1920 × 1080 at the origin that gives x = 991 /
    // 2 = 495 and y = 531 / 2 = 265; on 800 × 600 the width difference is -129, so x is 0, and y
    // is 51 / 2 = 25.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(frm.pos(),
             QPoint(screen.left() + std::max(0, (screen.width() - 929) / 2),
                    screen.top() + std::max(0, (screen.height() - 549) / 2)));
}

// One row per control, 35 in all, the number controlsInsideTheWindowAndApart() expects among the
// window's children. The name column is the object name that layout() searches for.
void TestWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    const QString image = QStringLiteral("TImage"), label = QStringLiteral("TLabel");
    // A default QColor is invalid, which layout() reads as "no colour of its own"; a label with
    // such a row has to show the window's ordinary text colour.
    const QColor none;
    struct {
        const char *name;
        QString kind;
        const char *text;
        QColor colour;
    } rows[] = {
        {"btnLoad", QStringLiteral("QPushButton"), "Load maps", none},
        {"imgUpLeft", image, "", none},
        {"imgUp", image, "", none},
        {"imgUpRight", image, "", none},
        {"imgLeft", image, "", none},
        {"imgCurrent", image, "", none},
        {"imgRight", image, "", none},
        {"imgDownLeft", image, "", none},
        {"imgDown", image, "", none},
        {"imgDownRight", image, "", none},
        {"ScrollBarX", QStringLiteral("TScrollBar"), "", none},
        {"ScrollBarY", QStringLiteral("TScrollBar"), "", none},
        {"txtXY", label, "99, 99", none},
        {"Label18", label, "Waypoint data:", none},
        {"Label1", label, "Label1", none},
        {"Label2", label, "Label2", none},
        {"Label3", label, "Label3", none},
        {"Label4", label, "Label4", none},
        {"Label5", label, "Label5", QColor(255, 0, 0)},
        {"Label6", label, "Label6", QColor(0, 255, 0)},
        {"Label7", label, "Label7", QColor(0, 0, 255)},
        {"Label8", label, "Label8", QColor(255, 255, 0)},
        {"Label9", label, "Label9", none},
        {"Label10", label, "Label10", none},
        {"Label11", label, "Label11", none},
        {"Label12", label, "Label12", none},
        {"imgZoomUp", image, "", none},
        {"imgZoom", image, "", none},
        {"imgZoomRight", image, "", none},
        {"Label13", label, "Info map:", none},
        {"imgInfo", image, "", none},
        {"Label14", label, "00 = Red", none},
        {"Label15", label, "01 = Green", none},
        {"Label16", label, "10 = Blue", none},
        {"Label17", label, "11 = White", none},
    };
    // The name goes in twice: as the row's tag in the test report and as data, since layout()
    // fetches it from the first column.
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.kind
                                << QString::fromLatin1(row.text) << row.colour;
}

/* Each control as it starts: its kind, its text and colour, and its first state. Where it
 * stands is measured against the others below. */
void TestWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    TfrmMain frm;
    // findChild() searches all levels below the window, so the parent is compared as well to prove
    // that the control is a direct child.
    auto *control = frm.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->parentWidget(), &frm);
    // Nothing here calls show(). isHidden() asks about the control's own state, whereas
    // isVisible() would also depend on the window being on screen.
    QVERIFY(!control->isHidden());

    // qobject_cast gives null for a control of another class, so each row passes through just the
    // checks that suit its kind.
    if (auto *label = qobject_cast<TLabel *>(control)) {
        QCOMPARE(label->text(), text);
        QCOMPARE(label->size(), label->sizeHint()); // sized to its text
        // A range rather than one number leaves room for fonts whose line height differs at the
        // same pixel size.
        QVERIFY(label->height() >= 13 && label->height() <= 15);
        const QColor expected =
            colour.isValid() ? colour : frm.palette().color(QPalette::WindowText);
        QCOMPARE(label->palette().color(QPalette::WindowText), expected);
    }
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), text);
        QVERIFY(button->fontMetrics().horizontalAdvance(text) < button->width());
    }
    if (auto *image = qobject_cast<TImage *>(control))
        QVERIFY(!image->HasCanvas());
    if (auto *bar = qobject_cast<TScrollBar *>(control)) {
        QVERIFY(!bar->isEnabled());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 4);
        // The policy has to include Tab even while the bar is disabled, because tabOrder() picks
        // its stops by the policy alone.
        QVERIFY(bar->focusPolicy() & Qt::TabFocus);
    }
}

namespace {

/* The window's own controls: its children that are not windows of their own. */
QList<QWidget *> Controls(const TfrmMain &frm)
{
    // The window owns these widgets; the list holds plain pointers that are good only while frm
    // lives.
    QList<QWidget *> controls;
    // Direct children only, so that widgets nested inside a control are not counted or compared
    // with the control that contains them.
    for (QWidget *child : frm.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            controls.append(child);
    return controls;
}

/* The distances between the tops of controls one under another; empty where one is not
 * below the one before it. */
QList<int> Pitches(const QList<QWidget *> &column)
{
    // A column of n controls gives n - 1 distances, measured from top to top. With tops at 10, 25
    // and 40 and heights of 13, the bottoms are 22, 37 and 52 and the result is 15, 15.
    QList<int> pitches;
    for (qsizetype i = 1; i < column.size(); ++i) {
        // bottom() is the last row inside the rectangle, so a top equal to it would still share a
        // row, while bottom() + 1 touches without overlapping. One bad pair discards the distances
        // gathered so far, which callers notice as missing entries.
        if (column[i]->y() <= column[i - 1]->geometry().bottom())
            return {};
        pitches.append(column[i]->y() - column[i - 1]->y());
    }
    return pitches;
}

bool AllEqual(const QList<int> &values)
{
    // An empty list counts as a failure, so a column rejected by Pitches() does not pass as even,
    // and first() is not reached without an element. 15, 15, 15 gives 3 == 3; 15, 15, 16 gives 2
    // against 3.
    return !values.isEmpty() && values.count(values.first()) == values.size();
}

} // namespace

/* Every control lies wholly inside the window, and no two share a pixel. */
void TestWindow::controlsInsideTheWindowAndApart()
{
    TfrmMain frm;
    const QList<QWidget *> controls = Controls(frm);
    // Adding a control to the window changes this number and calls for a row in layout_data() too.
    QCOMPARE(controls.size(), 35);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QRect at = controls[i]->geometry();
        QVERIFY2(frm.rect().contains(at), qPrintable(controls[i]->objectName()));
        // Starting at i + 1 compares each pair once, 35 × 34 / 2 = 595 pairs, and never a control
        // with itself. Rectangles that merely touch do not intersect.
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            QVERIFY2(!at.intersects(controls[j]->geometry()),
                     qPrintable(controls[i]->objectName() + QStringLiteral(" and ")
                                + controls[j]->objectName()));
    }
}

/* The nine tiles are squares of the drawing's tile side in a 3 × 3 grid, the current
 * segment in the middle, with the same gap between columns as between rows. */
void TestWindow::tilesFormAGrid()
{
    TfrmMain frm;
    const TImage *grid[3][3] = {{frm.imgUpLeft, frm.imgUp, frm.imgUpRight},
                                {frm.imgLeft, frm.imgCurrent, frm.imgRight},
                                {frm.imgDownLeft, frm.imgDown, frm.imgDownRight}};
    const QPoint origin = frm.imgUpLeft->pos();
    // right() is the last column inside the tile, hence the - 1. A tile at x = 10 that is 100 wide
    // has right() 109; with the next one at 114 the gap is 114 - 109 - 1 = 4.
    const int gap = frm.imgUp->x() - frm.imgUpLeft->geometry().right() - 1;
    QVERIFY(gap > 0);
    // The column moves a tile along x and the row along y. The gap was measured between two
    // columns only, so using it for both directions is what proves the rows equally spaced: row 2,
    // column 1 has to lie one step right of the origin and two steps down.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            QCOMPARE(grid[row][column]->geometry(),
                     QRect(origin + QPoint(column, row) * (Views::TileSide + gap),
                           QSize(Views::TileSide, Views::TileSide)));
}

/* The zoom views and the info view are as large as the pictures drawn into them. */
void TestWindow::viewsAreTheirPicturesSize()
{
    TfrmMain frm;
    // The expected sides are the Views constants themselves, so changing one of them without
    // resizing the widgets fails here.
    for (const TImage *zoom : {frm.imgZoomUp, frm.imgZoom, frm.imgZoomRight})
        QCOMPARE(zoom->size(), QSize(Views::ZoomSide, Views::ZoomSide));
    QCOMPARE(frm.imgInfo->size(), QSize(Views::InfoSide, Views::InfoSide));
}

/*
 * Around the tiles: the button above them at their left edge; the scroll bars as long as
 * the grid to a pixel, X below it at its left, Y beside it at its top, both as thick; the
 * position's text beside X's bar; the zoom views from the grid's top, the one above and the
 * one to the right as far from the middle one; the window's margin at the top as at the left.
 */
void TestWindow::controlsStandByTheTiles()
{
    TfrmMain frm;
    // Two opposite corner tiles are enough to span the grid; that the other seven lie where they
    // should is left to tilesFormAGrid().
    const QRect grid = frm.imgUpLeft->geometry().united(frm.imgDownRight->geometry());
    const QRect button = frm.btnLoad->geometry();
    QCOMPARE(button.left(), grid.left());
    QVERIFY(button.bottom() < grid.top());

    const QRect x = frm.ScrollBarX->geometry(), y = frm.ScrollBarY->geometry();
    QCOMPARE(x.left(), grid.left());
    QVERIFY(x.top() > grid.bottom());
    QVERIFY(std::abs(x.width() - grid.width()) <= 1);
    QCOMPARE(y.top(), grid.top());
    QVERIFY(y.left() > grid.right());
    QVERIFY(std::abs(y.height() - grid.height()) <= 1);
    QCOMPARE(x.height(), y.width());
    QCOMPARE(frm.txtXY->y(), x.top());
    QVERIFY(frm.txtXY->x() > x.right());

    const QRect zoom = frm.imgZoom->geometry(), up = frm.imgZoomUp->geometry(),
                right = frm.imgZoomRight->geometry();
    QCOMPARE(zoom.top(), grid.top());
    QVERIFY(zoom.left() > y.right());
    QCOMPARE(up.left(), zoom.left());
    QCOMPARE(right.top(), zoom.top());
    const int above = zoom.top() - up.bottom() - 1, beside = right.left() - zoom.right() - 1;
    QVERIFY(above > 0);
    QCOMPARE(beside, above);
    // An x is compared with a y on purpose: the upper zoom view's distance from the top has to
    // equal the grid's distance from the left edge.
    QCOMPARE(up.top(), grid.left());
}

/*
 * The texts stand in columns, each line under the one before at the same pitch: the
 * waypoint panel from the grid's top, its title over the rest, between the Y bar and the
 * zoom view; the info map's title over its view; its legend beside the view from its top.
 */
void TestWindow::textsStandInColumns()
{
    TfrmMain frm;
    // The order matters, since Pitches() compares each label with the one listed before it.
    const QList<QWidget *> panel = {frm.Label1, frm.Label2,  frm.Label3,  frm.Label4,
                                    frm.Label5, frm.Label6,  frm.Label7,  frm.Label8,
                                    frm.Label9, frm.Label10, frm.Label11, frm.Label12};
    const QList<QWidget *> legend = {frm.Label14, frm.Label15, frm.Label16, frm.Label17};
    // Joining the two lists demands one common pitch for panel and legend, without measuring a
    // distance from one column to the other.
    const QList<int> pitches = Pitches(panel) + Pitches(legend);
    QVERIFY(AllEqual(pitches));
    // Twelve labels give 11 distances and four give 3. Should one column be out of order, its list
    // is empty and the other could still be even by itself, so this count is what catches it.
    QCOMPARE(pitches.size(), 11 + 3);
    for (const QList<QWidget *> &column : {panel, legend})
        for (const QWidget *text : column)
            QCOMPARE(text->x(), column.first()->x());

    QCOMPARE(frm.Label18->x(), frm.Label1->x());
    QCOMPARE(frm.Label18->y(), frm.imgUpLeft->y());
    QVERIFY(frm.Label18->geometry().bottom() < frm.Label1->y());
    QVERIFY(frm.Label18->x() > frm.ScrollBarY->geometry().right());

    const QRect info = frm.imgInfo->geometry();
    QCOMPARE(frm.Label13->x(), info.left());
    QVERIFY(frm.Label13->geometry().bottom() < info.top());
    QCOMPARE(frm.Label14->y(), info.top());
    QVERIFY(frm.Label14->x() > info.right());
    QVERIFY(info.left() > frm.imgZoomUp->geometry().right());
}

/* The widest texts the panel and the position can show keep their left edge and overlap
 * no other control. */
void TestWindow::panelTextsFitBesideTheZoomView()
{
    TfrmMain frm;
    // The position is tried with 4294967295, the largest unsigned 32-bit number, in both places.
    const std::pair<TLabel *, QString> widest[] = {
        {frm.Label1, QStringLiteral("U1: 1111 1111")},
        {frm.Label2, QStringLiteral("U2: 1111 1111")},
        {frm.Label3, QStringLiteral("R1: 1111 1111")},
        {frm.Label4, QStringLiteral("R2: 1111 1111")},
        {frm.Label5, QStringLiteral("WP1: WW, WW")},
        {frm.Label6, QStringLiteral("WP2: MM, MM")},
        {frm.Label7, QStringLiteral("WP3: DD, DD")},
        {frm.Label8, QStringLiteral("WP4: 00, 00")},
        {frm.Label9, QStringLiteral("Used: 1111 1111")},
        {frm.Label10, QStringLiteral("DD")},
        {frm.Label11, QStringLiteral("DD")},
        {frm.Label12, QStringLiteral("DD")},
        {frm.Label18, QStringLiteral("Waypoint data:")},
        {frm.txtXY, QStringLiteral("4294967295, 4294967295")},
    };
    // All captions are set before any overlap is checked, so each label meets its neighbours at
    // their widest too.
    for (const auto &[label, text] : widest) {
        const int left = label->x();
        label->SetCaption(text);
        // The label may grow to the right only; one that kept its centre or right edge while
        // resizing would fail.
        QCOMPARE(label->x(), left);
        QCOMPARE(label->text(), text);
    }
    const QList<QWidget *> controls = Controls(frm);
    for (const auto &[label, text] : widest) {
        QVERIFY2(frm.rect().contains(label->geometry()), qPrintable(text));
        // The label is itself in the list of controls and would intersect its own rectangle, so it
        // is skipped.
        for (const QWidget *other : controls)
            QVERIFY2(other == label || !label->geometry().intersects(other->geometry()),
                     qPrintable(text + QStringLiteral(" meets ") + other->objectName()));
    }
}

// Follows the focus chain, a ring that also runs through widgets Tab does not stop at, and keeps
// those whose policy accepts Tab. The bars count although they start disabled, a state in which a
// real Tab press would pass over them.
void TestWindow::tabOrder()
{
    TfrmMain frm;
    QList<QWidget *> stops;
    QWidget *w = frm.btnLoad;
    // The walk starts on the widget that also ends it, so the body has to run before the condition
    // is tested. The limit of 10 stops is a second way out.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            stops.append(w);
        w = w->nextInFocusChain();
    } while (w != frm.btnLoad && stops.size() < 10);
    // A failed QCOMPARE leaves the test, so the indices 1 and 2 below are reached only when they
    // exist.
    QCOMPARE(stops.size(), 3);
    QCOMPARE(stops[1], frm.ScrollBarX);
    QCOMPARE(stops[2], frm.ScrollBarY);
}

// The expected values belong to the range 0 to 9 and page step 4 that scrollBarKeys() sets. Page
// Down takes 3 to 7, but 8 to 9 because 12 is past the end; Page Up takes 2 to 0 instead of -2. On
// a vertical bar Down raises the value and Up lowers it.
void TestWindow::scrollBarKeys_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Orientations and keys are stored as int because the columns are declared so, and a row's
    // values have to match their column's type.
    const int h = Qt::Horizontal, v = Qt::Vertical;
    QTest::newRow("horizontal Right") << h << int(Qt::Key_Right) << 3 << 4;
    QTest::newRow("horizontal Left") << h << int(Qt::Key_Left) << 3 << 2;
    QTest::newRow("horizontal Left at 0") << h << int(Qt::Key_Left) << 0 << 0;
    QTest::newRow("horizontal Page Down") << h << int(Qt::Key_PageDown) << 3 << 7;
    QTest::newRow("horizontal Page Down clamped") << h << int(Qt::Key_PageDown) << 8 << 9;
    QTest::newRow("horizontal Home") << h << int(Qt::Key_Home) << 6 << 0;
    QTest::newRow("horizontal End") << h << int(Qt::Key_End) << 2 << 9;
    QTest::newRow("vertical Up") << v << int(Qt::Key_Up) << 5 << 4;
    QTest::newRow("vertical Down") << v << int(Qt::Key_Down) << 5 << 6;
    QTest::newRow("vertical Page Up") << v << int(Qt::Key_PageUp) << 5 << 1;
    QTest::newRow("vertical Page Up clamped") << v << int(Qt::Key_PageUp) << 2 << 0;
    QTest::newRow("vertical End") << v << int(Qt::Key_End) << 0 << 9;
}

void TestWindow::scrollBarKeys()
{
    QFETCH(int, orientation);
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);
    // A separate bar is used, as those in the window start disabled.
    TScrollBar bar{Qt::Orientation(orientation)};
    // The range comes before the value because setValue() clamps to the range in force.
    bar.setRange(0, 9);
    bar.setPageStep(4);
    bar.setValue(from);
    // The spy is attached after setValue(), so the change made while setting up is not counted.
    QSignalSpy changes(&bar, &QScrollBar::valueChanged);
    QTest::keyClick(&bar, Qt::Key(key));
    QCOMPARE(bar.value(), to);
    QCOMPARE(changes.size(), from == to ? 0 : 1); // nothing for a step that goes nowhere
}

// The rows fix the rule for a title: take the part after the last slash, cut it at its first dot,
// keep the first character and lower the case of the rest. "C:/Tools/VIEWER.EXE" becomes
// "VIEWER.EXE", then "VIEWER", then "Viewer". Dots in folder names have no effect.
void TestWindow::boxTitle_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("title");
    QTest::newRow("ours") << "/usr/local/bin/Corvane"
                          << "Corvane";
    QTest::newRow("upper case with extension") << "C:/Tools/VIEWER.EXE"
                                               << "Viewer";
    QTest::newRow("first dot counts") << "/opt/My.tool.v2.exe"
                                      << "My";
    QTest::newRow("first letter kept as it is") << "corVANE"
                                                << "corvane";
    QTest::newRow("folder with dots") << "/home/a.b/Corvane"
                                      << "Corvane";
    // The bytes C3 84 are the letter Ä in UTF-8. It is the first character and stays a capital,
    // while RGER after it becomes lower case.
    QTest::newRow("non-ASCII") << QString::fromUtf8("/x/\xc3\x84RGER.bin")
                               << QString::fromUtf8("\xc3\x84rger");
    QTest::newRow("hidden file: nothing before the dot") << "/x/.hidden"
                                                         << "";
}

void TestWindow::boxTitle()
{
    QFETCH(QString, program);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(program), title);
}

// The rows fix when a full stop is added: when the last character's code is above that of '.',
// 0x2E. So 't' (0x74), '7' (0x37) and '/' (0x2F) get one, while '!' (0x21), ',' (0x2C), '-'
// (0x2D), a blank (0x20) and '.' itself do not. An empty message has no last character and stays
// empty.
void TestWindow::boxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << "Files don't match"
                            << "Files don't match.";
    QTest::newRow("exclamation mark") << "You loaded the Info map!"
                                      << "You loaded the Info map!";
    QTest::newRow("apostrophe, exclamation") << "You didn't load the Info map!"
                                             << "You didn't load the Info map!";
    QTest::newRow("full stop itself") << "Done."
                                      << "Done.";
    QTest::newRow("path ending in a letter") << "Error opening file: /a/b.raw"
                                             << "Error opening file: /a/b.raw.";
    QTest::newRow("path ending in a slash (after '.')") << "Error opening file: /a/"
                                                        << "Error opening file: /a/.";
    QTest::newRow("comma sorts before '.'") << "a,"
                                            << "a,";
    QTest::newRow("hyphen sorts before '.'") << "a-"
                                             << "a-";
    QTest::newRow("digit") << "code 7"
                           << "code 7.";
    QTest::newRow("blank") << "x "
                           << "x ";
    QTest::newRow("empty") << ""
                           << "";
}

void TestWindow::boxText()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(ErrorBoxText(message), text);
}

void TestWindow::errorLeavingAHandlerShowsTheBox()
{
    TModalDriver driver;
    // This has to come before Guarded(), since the box opens and is closed again within that call.
    driver.CloseBox();
    bool after = false;
    // The lambda plays a handler that fails. Guarded() has to catch the exception and return; if
    // it let it through, the lines below would not run.
    Guarded([] { throw EMapError("Files don't match"); });
    after = true;
    QVERIFY(after); // the handler's caller carries on
    // Exactly one box, checked before first(), which needs a list that is not empty.
    QCOMPARE(driver.Seen.size(), 1);
    const TModalDriver::TSeen &box = driver.Seen.first();
    QCOMPARE(box.Kind, QStringLiteral("box"));
    QCOMPARE(box.Title, ApplicationTitle(QCoreApplication::applicationFilePath()));
    // The literal is this test program's own file name, so renaming the executable means changing
    // it here as well.
    QCOMPARE(box.Title, QStringLiteral("tst_window")); // the first character keeps its case
    QCOMPARE(box.Text, QStringLiteral("Files don't match."));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestWindow::destroyClearsTheStore()
{
    QTemporaryDir dir;
    // The level is written to real files because the window loads by path. The temporary folder is
    // declared outside the inner block, so it is still there while the window exists.
    const TLevelPaths paths =
        WriteLevel(QFile::encodeName(dir.path()).toStdString(), MixedLevel(1, 3));
    {
        TfrmMain frm;
        frm.LoadSegmentMap(QString::fromStdString(paths.SegmentMap));
        frm.LoadWaypoints(QString::fromStdString(paths.Waypoints));
        frm.LoadInfoMap(QString::fromStdString(paths.InfoMap));
        // Shows that loading did fill the store; without it the three checks below would also pass
        // on a store that had never held anything.
        QCOMPARE(TfrmMain::Store().InfoSegments.Rows(), 2u);
    }
    // The inner block has ended and the window with it. Store() is called on the class, so the
    // store can still be examined.
    QVERIFY(TfrmMain::Store().Segments.Empty());
    QVERIFY(TfrmMain::Store().WaypointSegments.Empty());
    QVERIFY(TfrmMain::Store().InfoSegments.Empty());
}

/* The icon rendered at build time reaches the application at every size. */
void TestWindow::applicationIcon()
{
    const QIcon icon = QGuiApplication::windowIcon();
    QVERIFY(!icon.isNull());
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        // QIcon can scale a larger picture down to the size asked for, so the pixmap alone would
        // not prove that this size was supplied; the list of sizes does.
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        const QRgb middle = image.pixel(size / 2, size / 2); // the waypoint, red at any size
        // A ratio instead of an exact colour allows for slight differences in rendering. Red 200,
        // green 90, blue 80 passes, as 200 is above 180 and 160; a black or fully transparent
        // pixel gives 0 > 0 and fails.
        QVERIFY(qRed(middle) > 2 * qGreen(middle) && qRed(middle) > 2 * qBlue(middle));
    }
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.corvane.Corvane"));
}

CORVANE_APP_TEST_MAIN(TestWindow)
#include "tst_window.moc"
