/*
 * Checks the drawing functions of Views and the TImage widget pixel by pixel. As a rule, a test
 * puts cells into a small level with StoreWith, draws one segment onto an image from Canvas and
 * compares it with an expected image through COMPARE_IMAGES. Row 0 of the cells lies at the bottom
 * of the tile, zoom and info views, so expected positions run against the y axis of QImage.
 * Further tests cover the widget on a dense screen and before its first drawing, and images that a
 * view must refuse with an exception.
 */
#include "AppTestMain.h"
#include "Image.h"
#include "MapStore.h"
#include "TestSupport.h"
#include "Views.h"

/*
 * Whole images against expectations built here from the geometry of the views: cell
 * (r, c) of a zoom view is the block 4c <= px <= 4c + 2, 253 - 4r <= py <= 255 - 4r on a
 * purple background, painted block by block the plain way.
 */
class TestViews : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot named with _data first, then calls the slot without that ending once for
    // each row it added.
    void tile_data();
    void tile();
    void zoomCells_data();
    void zoomCells();
    void zoomWaypoints_data();
    void zoomWaypoints();
    void zoomOutsideTheLevel_data();
    void zoomOutsideTheLevel();
    void info_data();
    void info();
    void redTile();
    void crispOnDenseScreens();
    void emptyImageShowsBackground();
    void drawRefusesAnImageOfAnotherSize_data();
    void drawRefusesAnImageOfAnotherSize();
};

namespace {

// qRgb sets alpha to 255, as does QImage::pixel for an RGB32 image, so these compare directly with
// pixels read back.
const QRgb White = qRgb(255, 255, 255), Black = qRgb(0, 0, 0), Red = qRgb(255, 0, 0),
           Lime = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255), Yellow = qRgb(255, 255, 0),
           Purple = qRgb(128, 0, 128);

// Eight bytes make a row of 64 cells, lowest bit leftmost: cell (2, 10) is bit 2 of byte 17.
bool Bit(const TSegmentBits &bits, int r, int c)
{
    return (bits[8 * r + c / 8] >> (c % 8)) & 1;
}

QImage Canvas(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3)); // whatever was there before must be drawn over
    return image;
}

/* A block of a zoom or info view, painted pixel by pixel and clipped to the image. */
void PaintBlock(QImage &image, int r, int c, int bottom, QRgb colour)
{
    // With bottom = 255, row 63 covers py 1 to 3 and row 0 covers 253 to 255. An image 255 pixels
    // high ends at 254, so the height check cuts row 0 to two pixel rows. Nothing checks for
    // negative positions: r must stay small enough for the view.
    for (int py = bottom - 2 - 4 * r; py <= bottom - 4 * r; ++py)
        for (int px = 4 * c; px <= 4 * c + 2; ++px)
            if (py < image.height() && px < image.width())
                image.setPixel(px, py, colour);
}

QImage ExpectedZoom(const TSegmentBits &bits, const TWaypointRecord &rec)
{
    QImage image(255, 255, QImage::Format_RGB32);
    image.fill(Purple);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            PaintBlock(image, r, c, 255, Bit(bits, r, c) ? White : Black);
    // Markers go on after the cells and in order, so where two share a cell the later one shows.
    const QRgb colours[] = {Red, Lime, Blue, Yellow};
    for (int k = 0; k < 4; ++k) {
        // Only the low six bits of a position count, and (0, 0) after that reduction means no
        // waypoint. A marker can therefore never stand in cell (0, 0).
        const int c = rec.WP[k].Column % 64, r = rec.WP[k].Row % 64;
        if (r || c)
            PaintBlock(image, r, c, 255, colours[k]);
    }
    return image;
}

/* A 2 × 2 level whose segment (1, 0) is the one under test. */
TMapStore StoreWith(const TSegmentBits &bits, const TWaypointRecord &rec = {},
                    const TInfoCells &cells = {})
{
    // The grids are indexed [y][x], so segment (1, 0) is [0][1]. Having x and y differ makes a
    // swap of the two visible.
    TMapStore store;
    store.SegmentCount = 2;
    store.Segments.Resize(2);
    store.WaypointSegments.Resize(2);
    store.InfoSegments.Resize(2);
    store.Segments[0][1] = bits;
    store.WaypointSegments[0][1] = rec;
    store.InfoSegments[0][1] = cells;
    return store;
}

TSegmentBits Filled(std::uint8_t b)
{
    TSegmentBits bits;
    bits.fill(b);
    return bits;
}

TSegmentBits Pattern()
{
    TSegmentBits bits;
    // The added row number i >> 3 keeps all 64 rows different: row r starts with 41 * r modulo
    // 256. Without it the step would be 40, and the rows would repeat after 32.
    for (int i = 0; i < 512; ++i)
        bits[i] = std::uint8_t(i * 37 + (i >> 3));
    return bits;
}

QString FirstDifference(const QImage &actual, const QImage &expected)
{
    // Sizes come first, so the loops below read only pixels both images have. An empty result
    // means the images are equal.
    if (actual.size() != expected.size())
        return QStringLiteral("size differs");
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("pixel (%1, %2): %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16)
                    .arg(expected.pixel(x, y), 8, 16);
    return QString();
}

// A macro, because QVERIFY2 returns from the function it stands in: inside a helper function, a
// failure would leave only the helper and the test would go on.
#define COMPARE_IMAGES(actual, expected)                                                           \
    do {                                                                                           \
        const QString diff = FirstDifference(actual, expected);                                    \
        QVERIFY2(diff.isEmpty(), qPrintable(diff));                                                \
    } while (0)

TWaypointRecord Waypoints(std::initializer_list<TWaypointPos> positions)
{
    // Each position is column first, then row. Entries not given stay (0, 0), which counts as
    // absent; the list must not be longer than WP.
    TWaypointRecord rec{};
    int k = 0;
    for (const TWaypointPos &p : positions)
        rec.WP[k++] = p;
    return rec;
}

} // namespace

// Needed for these types to serve as test data columns. The macro has to stand outside any
// namespace and ahead of the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(TSegmentBits)
Q_DECLARE_METATYPE(TWaypointRecord)
Q_DECLARE_METATYPE(TInfoCells)

void TestViews::tile_data()
{
    QTest::addColumn<TSegmentBits>("bits");
    QTest::newRow("tag 0: all black") << Filled(0x00);
    QTest::newRow("tag 1: all white") << Filled(0xFF);
    QTest::newRow("pattern") << Pattern();
    TSegmentBits corner{};
    corner[0] = 0x01; // cell (0, 0): the bottom-left pixel
    QTest::newRow("cell (0, 0)") << corner;
}

void TestViews::tile()
{
    QFETCH(TSegmentBits, bits);
    const TMapStore store = StoreWith(bits);
    QImage image = Canvas(64);
    Views::DrawTile(PixelsOf(image), store, 1, 0);
    QImage expected(64, 64, QImage::Format_RGB32);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            expected.setPixel(c, 63 - r, Bit(bits, r, c) ? White : Black);
    COMPARE_IMAGES(image, expected);
}

void TestViews::zoomCells_data()
{
    QTest::addColumn<TSegmentBits>("bits");
    QTest::newRow("tag 0") << Filled(0x00);
    QTest::newRow("tag 1") << Filled(0xFF);
    QTest::newRow("pattern") << Pattern();
}

void TestViews::zoomCells()
{
    QFETCH(TSegmentBits, bits);
    const TMapStore store = StoreWith(bits);
    QImage image = Canvas(255);
    Views::DrawZoom(PixelsOf(image), store, 1, 0);
    COMPARE_IMAGES(image, ExpectedZoom(bits, TWaypointRecord{}));

    // The landmarks, spelled out: the top row and the lines are purple, the bottom row
    // of cells shows two pixel rows.
    for (int i = 0; i < 255; ++i) {
        // These are gaps between blocks: row 63 starts at y = 1, columns 0 and 1 cover x 0 to 2
        // and 4 to 6, and row 1 ends at y = 251 while row 0 starts at 253.
        QCOMPARE(image.pixel(i, 0), Purple);
        QCOMPARE(image.pixel(3, i), Purple);
        QCOMPARE(image.pixel(i, 252), Purple);
    }
    const QRgb bottomLeft = Bit(bits, 0, 0) ? White : Black;
    QCOMPARE(image.pixel(0, 253), bottomLeft);
    QCOMPARE(image.pixel(2, 254), bottomLeft);
    QCOMPARE(image.pixel(254, 254), Bit(bits, 0, 63) ? White : Black);
}

void TestViews::zoomWaypoints_data()
{
    QTest::addColumn<TWaypointRecord>("rec");
    QTest::addColumn<QRect>("block"); // where a marker must be, empty for none
    QTest::addColumn<QRgb>("colour");
    // The corners of a block are inclusive: row 63 gives y from 255 - 252 - 2 = 1 to 3.
    QTest::newRow("WP1 at row 63, column 0")
        << Waypoints({{0, 63}}) << QRect(QPoint(0, 1), QPoint(2, 3)) << Red;
    QTest::newRow("WP1 at row 0, column 1")
        << Waypoints({{1, 0}}) << QRect(QPoint(4, 253), QPoint(6, 254)) << Red;
    QTest::newRow("WP2 and WP4 in one cell") << Waypoints({{0, 0}, {10, 20}, {0, 0}, {10, 20}})
                                             << QRect(QPoint(40, 173), QPoint(42, 175)) << Yellow;
    QTest::newRow("WP3 over WP1") << Waypoints({{5, 5}, {0, 0}, {5, 5}})
                                  << QRect(QPoint(20, 233), QPoint(22, 235)) << Blue;
    // 0x40 and 0x80 are both 0 modulo 64, so this counts as (0, 0) and draws nothing.
    QTest::newRow("WP2 absent, high bits set")
        << Waypoints({{0, 0}, {0x40, 0x80}}) << QRect() << QRgb(0);
    // 0xC5 modulo 64 is column 5 and 0x41 is row 1, hence x from 20 and y up to 251.
    QTest::newRow("WP3 top bits ignored") << Waypoints({{0, 0}, {0, 0}, {0xC5, 0x41}})
                                          << QRect(QPoint(20, 249), QPoint(22, 251)) << Blue;
}

void TestViews::zoomWaypoints()
{
    QFETCH(TWaypointRecord, rec);
    QFETCH(QRect, block);
    QFETCH(QRgb, colour);
    const TSegmentBits bits = Pattern();
    const TMapStore store = StoreWith(bits, rec);
    QImage image = Canvas(255);
    Views::DrawZoom(PixelsOf(image), store, 1, 0);
    COMPARE_IMAGES(image, ExpectedZoom(bits, rec));
    // And the marker itself, independent of the reference painter.
    const QImage cells = ExpectedZoom(bits, TWaypointRecord{});
    int marked = 0;
    // Looks at each pixel that a marker changed or should cover. Both checks together rule out
    // stray pixels as well as gaps in the marker.
    for (int y = 0; y < 255; ++y)
        for (int x = 0; x < 255; ++x)
            if (image.pixel(x, y) != cells.pixel(x, y) || block.contains(x, y)) {
                QVERIFY2(block.contains(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                QCOMPARE(image.pixel(x, y), colour);
                ++marked;
            }
    // Nine pixels for a full block, six in row 0, none for the empty rectangle.
    QCOMPARE(marked, block.width() * block.height());
}

void TestViews::zoomOutsideTheLevel_data()
{
    QTest::addColumn<quint32>("x");
    QTest::addColumn<quint32>("y");
    QTest::newRow("right of the level") << 2u << 0u;
    QTest::newRow("above the level") << 0u << 2u;
    // The value 0 - 1 gives in unsigned arithmetic; a bounds check that adds 1 to x would wrap to
    // 0 and let it through.
    QTest::newRow("x wrapped round") << 0xFFFFFFFFu << 0u;
}

void TestViews::zoomOutsideTheLevel()
{
    QFETCH(quint32, x);
    QFETCH(quint32, y);
    // White cells and a marker in segment (1, 0) would stand out against the purple if a position
    // outside were mapped onto it.
    const TMapStore store = StoreWith(Filled(0xFF), Waypoints({{3, 3}}));
    QImage image = Canvas(255);
    Views::DrawZoom(PixelsOf(image), store, x, y);
    QImage expected(255, 255, QImage::Format_RGB32);
    expected.fill(Purple);
    COMPARE_IMAGES(image, expected);
}

void TestViews::info_data()
{
    QTest::addColumn<TInfoCells>("cells");
    TInfoCells zeros{}, threes, e4, single{};
    threes.fill(3);
    for (int i = 0; i < 1024; ++i)
        e4[i] = std::uint8_t(i % 4); // what packed bytes of 0xE4 unpack to
    // Info cells take one byte each, row by row, so this is index 992.
    single[32 * 31 + 0] = 1; // cell (31, 0): top left
    QTest::newRow("tag 0: all red") << zeros;
    QTest::newRow("tag 1: all white") << threes;
    QTest::newRow("0xE4: red, lime, blue, white") << e4;
    QTest::newRow("cell (31, 0)") << single;
}

void TestViews::info()
{
    QFETCH(TInfoCells, cells);
    const TMapStore store = StoreWith(TSegmentBits{}, TWaypointRecord{}, cells);
    QImage image = Canvas(127);
    Views::DrawInfo(PixelsOf(image), store, 1, 0);

    // Indexed by the cell's value, 0 to 3.
    const QRgb colours[] = {Red, Lime, Blue, White};
    QImage expected(127, 127, QImage::Format_RGB32);
    expected.fill(Purple);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
            PaintBlock(expected, r, c, 127, colours[cells[32 * r + c]]);
    COMPARE_IMAGES(image, expected);
    // As in the zoom view, row 0 is cut to two pixel rows, here y = 125 and 126.
    QCOMPARE(image.pixel(0, 125), colours[cells[0]]);
    QCOMPARE(image.pixel(0, 126), colours[cells[0]]);
    QCOMPARE(image.pixel(0, 0), Purple);
}

void TestViews::redTile()
{
    QImage image = Canvas(64);
    Views::DrawRedTile(PixelsOf(image));
    QImage expected(64, 64, QImage::Format_RGB32);
    expected.fill(Red);
    COMPARE_IMAGES(image, expected);
}

void TestViews::crispOnDenseScreens()
{
    // At a device pixel ratio of 2 every canvas pixel becomes a 2 × 2 block of the same
    // colour: no smoothing between a white cell and a black one.
    TImage widget;
    // The size must be set before Canvas is called, since the canvas takes the size the widget has
    // then.
    widget.resize(64, 64);
    const TMapStore store = StoreWith(Pattern());
    Views::DrawTile(PixelsOf(widget.Canvas()), store, 1, 0);
    QImage screen(128, 128, QImage::Format_RGB32);
    // Makes the 128 pixels count as 64 logical units, so the widget fills the whole image. The
    // green fill below is in no tile and would betray pixels left unpainted.
    screen.setDevicePixelRatio(2);
    screen.fill(Qt::green);
    widget.render(&screen);
    const QImage &canvas = widget.Canvas();
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            QCOMPARE(screen.pixel(x, y), canvas.pixel(x / 2, y / 2));
}

void TestViews::emptyImageShowsBackground()
{
    QWidget parent;
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    parent.resize(100, 100);
    // The parent owns the widget and deletes it.
    auto *widget = new TImage(&parent);
    widget->setGeometry(10, 10, 64, 64);
    QVERIFY(!widget->HasCanvas());
    // Must come before the first call of Canvas, which creates the canvas. Point (40, 40) of the
    // parent lies inside the widget, which covers 10 to 73.
    const QImage shown = parent.grab().toImage();
    QCOMPARE(shown.pixel(40, 40), qRgb(192, 192, 192));

    // The canvas is made the size of the area, in the background's colour, on first draw.
    widget->Canvas().setPixel(0, 0, Blue);
    QCOMPARE(widget->Picture().size(), QSize(64, 64));
    QCOMPARE(widget->Picture().pixel(0, 0), Blue);
    QCOMPARE(widget->Picture().pixel(63, 63), qRgb(192, 192, 192));
}

void TestViews::drawRefusesAnImageOfAnotherSize_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wideColours");
    QTest::newRow("tile too small") << QStringLiteral("tile") << QSize(63, 64) << false;
    QTest::newRow("red tile too short") << QStringLiteral("red") << QSize(64, 10) << false;
    QTest::newRow("zoom the old way round") << QStringLiteral("zoom") << QSize(256, 256) << false;
    QTest::newRow("zoom in a tile") << QStringLiteral("zoom") << QSize(64, 64) << false;
    // The size is right here, and only the pixel format, 8 bytes instead of 4, gives cause to
    // refuse.
    QTest::newRow("info, 64 bits a pixel") << QStringLiteral("info") << QSize(127, 127) << true;
}

/* A view never writes past an image it was not made for. */
void TestViews::drawRefusesAnImageOfAnotherSize()
{
    QFETCH(QString, view);
    QFETCH(QSize, size);
    QFETCH(bool, wideColours);
    const TMapStore store = StoreWith(Pattern());
    QImage image(size, wideColours ? QImage::Format_RGBA64 : QImage::Format_RGB32);
    image.fill(Qt::green);
    // A deep copy, so nothing drawn into image can reach it.
    const QImage before = image.copy();
    bool refused = false;
    // PixelsOf is inside the block too, so a refusal may come from it or from the view. Segment
    // (0, 0) is within the level and gives no reason of its own.
    try {
        if (view == QStringLiteral("tile"))
            Views::DrawTile(PixelsOf(image), store, 0, 0);
        else if (view == QStringLiteral("red"))
            Views::DrawRedTile(PixelsOf(image));
        else if (view == QStringLiteral("zoom"))
            Views::DrawZoom(PixelsOf(image), store, 0, 0);
        else
            Views::DrawInfo(PixelsOf(image), store, 0, 0);
    } catch (const std::invalid_argument &) {
        refused = true;
    }
    QVERIFY(refused);
    // Throwing is not enough: the refusal must come before the first pixel is written.
    QCOMPARE(image, before);
}

CORVANE_APP_TEST_MAIN(TestViews)
#include "tst_views.moc"
