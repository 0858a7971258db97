#include "Overview.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr int FullSide = 512;
constexpr QRgb SetCell = 0xFFFFFFFF;
constexpr QRgb ClearCell = 0xFF000000;

/* Row r of a segment's bits as one word whose bit c is cell c. */
inline std::uint64_t CellRow(const TSegmentBits &bits, int r)
{
    std::uint64_t word;
    std::memcpy(&word, bits.data() + 8 * r, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

/* Squares of k ≥ 64 pixels: each cell is a square of q = k / 64 pixels. */
void DrawCells(const TMapStore &store, QImage &image, int k)
{
    const std::uint32_t n = store.SegmentCount;
    const int q = k / 64;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) {
            const TSegmentBits &bits = store.Segments[y][x];
            const int left = int(x) * k, top = int(n - 1 - y) * k;
            for (int r = 0; r < 64; ++r) {
                const int first = top + (63 - r) * q;
                QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(first)) + left;
                for (int c = 0; c < 64; ++c)
                    std::fill(line + c * q, line + (c + 1) * q,
                              SegmentBit(bits, unsigned(r), unsigned(c)) ? SetCell : ClearCell);
                for (int i = 1; i < q; ++i)
                    std::memcpy(reinterpret_cast<QRgb *>(image.scanLine(first + i)) + left, line,
                                std::size_t(k) * sizeof(QRgb));
            }
        }
}

/*
 * Squares of k < 64 pixels: a pixel covers s × s cells, s = 64 / k, and is the grey of the
 * share that is set. The bits are counted a cell row at a time, a word per row; with the
 * processor's own count instruction this runs at the speed of reading the grid.
 */
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
void DrawGreys(const TMapStore &store, QImage &image, int k)
{
    const std::uint32_t n = store.SegmentCount;
    const int s = 64 / k;
    const unsigned cells = unsigned(s * s);
    const std::uint64_t mask = s == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << s) - 1;
    std::vector<QRgb> grey(cells + 1);
    for (unsigned set = 0; set <= cells; ++set) {
        const int level = int((255 * set + cells / 2) / cells);
        grey[set] = qRgb(level, level, level);
    }
    std::vector<unsigned> counts(std::size_t(k), 0);
    for (std::uint32_t y = 0; y < n; ++y) {
        const int top = int(n - 1 - y) * k;
        if (k == 1) { // a pixel a segment, the most common case for a large level
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(top));
            for (std::uint32_t x = 0; x < n; ++x) {
                const TSegmentBits &bits = store.Segments[y][x];
                unsigned set = 0;
                for (int r = 0; r < 64; ++r)
                    set += unsigned(std::popcount(CellRow(bits, r)));
                line[x] = grey[set];
            }
            continue;
        }
        for (std::uint32_t x = 0; x < n; ++x) {
            const TSegmentBits &bits = store.Segments[y][x];
            for (int j = 0; j < k; ++j) { // pixel rows of the square, from its top
                std::fill(counts.begin(), counts.end(), 0u);
                for (int r = 63 - j * s; r > 63 - (j + 1) * s; --r) {
                    const std::uint64_t row = CellRow(bits, r);
                    for (int i = 0; i < k; ++i)
                        counts[std::size_t(i)] += unsigned(std::popcount((row >> (i * s)) & mask));
                }
                QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(top + j)) + std::size_t(x) * k;
                for (int i = 0; i < k; ++i)
                    line[i] = grey[counts[std::size_t(i)]];
            }
        }
    }
}

} // namespace

int OverviewSegmentSide(std::uint32_t count)
{
    return count == 0 ? FullSide
                      : std::max(1, FullSide / int(std::min<std::uint32_t>(count, FullSide)));
}

QImage OverviewPicture(const TMapStore &store)
{
    const std::uint32_t n = store.SegmentCount;
    if (n == 0 || store.Segments.Rows() != n)
        return QImage();
    const int k = OverviewSegmentSide(n);
    QImage image(int(n) * k, int(n) * k, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    if (k >= 64)
        DrawCells(store, image, k);
    else
        DrawGreys(store, image, k);
    return image;
}

void MarkChangedSegments(QImage &picture, std::uint32_t count,
                         const std::vector<TSegmentPos> &segments)
{
    const int k = OverviewSegmentSide(count);
    if (picture.width() != int(count) * k || picture.depth() != 32)
        return;
    for (const TSegmentPos at : segments) {
        if (at.X >= count || at.Y >= count)
            continue;
        const int left = int(at.X) * k, top = int(count - 1 - at.Y) * k;
        for (int py = top; py < top + k; ++py) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(py));
            if (k < 4 || py == top || py == top + k - 1) {
                std::fill_n(line + left, k, TOverviewCanvas::ChangedMark);
            } else {
                line[left] = TOverviewCanvas::ChangedMark;
                line[left + k - 1] = TOverviewCanvas::ChangedMark;
            }
        }
    }
}

TOverviewCanvas::TOverviewCanvas(QWidget *parent) : QWidget(parent) {}

void TOverviewCanvas::SetPicture(QImage picture, std::uint32_t count)
{
    Picture = std::move(picture);
    Marked = QImage();
    Count = count;
    setFixedSize(Picture.size());
    update();
}

void TOverviewCanvas::SetCurrent(std::uint32_t x, std::uint32_t y)
{
    CurrentX = x;
    CurrentY = y;
    update();
}

void TOverviewCanvas::SetChanged(const std::vector<TSegmentPos> &segments)
{
    Marked = QImage();
    if (!segments.empty() && !Picture.isNull()) {
        // Drawn once into a copy, not at every paint: a large level may have a million marks.
        Marked = Picture.copy();
        MarkChangedSegments(Marked, Count, segments);
    }
    update();
}

QRect TOverviewCanvas::SquareOf(std::uint32_t x, std::uint32_t y) const
{
    const int k = OverviewSegmentSide(Count);
    return QRect(int(x) * k, int(Count - 1 - y) * k, k, k);
}

void TOverviewCanvas::paintEvent(QPaintEvent *)
{
    if (Picture.isNull() || Count == 0)
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, Marked.isNull() ? Picture : Marked);
    // The outermost pixels of the current segment's square.
    const int k = OverviewSegmentSide(Count);
    const QRect square = SquareOf(CurrentX, CurrentY);
    const QColor yellow = QColor::fromRgb(Outline);
    painter.fillRect(QRect(square.left(), square.top(), k, 1), yellow);
    painter.fillRect(QRect(square.left(), square.bottom(), k, 1), yellow);
    painter.fillRect(QRect(square.left(), square.top(), 1, k), yellow);
    painter.fillRect(QRect(square.right(), square.top(), 1, k), yellow);
}

void TOverviewCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Pick(event->position().toPoint());
}

void TOverviewCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        Pick(event->position().toPoint());
}

void TOverviewCanvas::Pick(QPoint pos)
{
    if (Count == 0)
        return;
    const int k = OverviewSegmentSide(Count);
    const int last = int(Count - 1);
    const int column = std::clamp(pos.x() / k, 0, last); // a drag may leave the picture
    const int rowFromTop = std::clamp(pos.y() / k, 0, last);
    emit SegmentPicked(std::uint32_t(column), std::uint32_t(last - rowFromTop));
}

TfrmOverview::TfrmOverview(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmOverview"));
    setWindowTitle(QStringLiteral("Overview"));

    Canvas = new TOverviewCanvas;
    Canvas->setObjectName(QStringLiteral("Canvas"));
    Nothing = new QLabel(QStringLiteral("Nothing to show yet: load a level to see its overview."));
    Nothing->setAlignment(Qt::AlignCenter);
    Scroller = new QScrollArea;
    Scroller->setWidget(Canvas);
    Scroller->setAlignment(Qt::AlignCenter);
    Scroller->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Nothing);
    layout->addWidget(Scroller);
    resize(FullSide, FullSide);

    connect(Canvas, &TOverviewCanvas::SegmentPicked, this, &TfrmOverview::SegmentPicked);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this), &QShortcut::activated, this,
            &TfrmOverview::ToggleRequested);
}

void TfrmOverview::SetLevel(const TMapStore &store)
{
    QImage picture = OverviewPicture(store);
    if (picture.isNull())
        return;
    const QSize side = picture.size();
    const bool resized = side != Canvas->size() || !Scroller->isVisibleTo(this);
    Canvas->SetPicture(std::move(picture), store.SegmentCount);
    Nothing->hide();
    Scroller->show();
    if (!resized)
        return; // a reload of the same size keeps the window as the user left it
    // The picture at one pixel per pixel, as far as the screen has room for it.
    QSize wanted = side + QSize(2 * Scroller->frameWidth(), 2 * Scroller->frameWidth());
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableSize() * 9 / 10);
    resize(wanted);
}

void TfrmOverview::SetChanged(const std::vector<TSegmentPos> &segments)
{
    Canvas->SetChanged(segments);
}

void TfrmOverview::SetCurrent(std::uint32_t x, std::uint32_t y)
{
    Canvas->SetCurrent(x, y);
    const QPoint centre = Canvas->SquareOf(x, y).center();
    Scroller->ensureVisible(centre.x(), centre.y());
}
