#include "Overview.h"

#include "Compare.h"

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

/* The memory of a picture handed over to a QImage, which frees it. */
void FreeWords(void *words)
{
    delete[] static_cast<TPixel *>(words);
}

} // namespace

QImage OverviewPicture(const TMapStore &store)
{
    TPicture picture = Views::OverviewPicture(store);
    if (picture.Empty())
        return QImage();
    const int width = picture.Width(), height = picture.Height();
    TPixel *words = picture.Release();
    QImage image(reinterpret_cast<uchar *>(words), width, height, qsizetype(width) * 4,
                 QImage::Format_RGB32, FreeWords, words);
    if (image.isNull())
        FreeWords(words);
    return image;
}

void MarkChangedSegments(QImage &picture, std::uint32_t count,
                         const std::vector<TSegmentPos> &segments)
{
    if (picture.depth() != 32)
        return;
    Views::MarkChangedSegments({reinterpret_cast<TPixel *>(picture.bits()), picture.width(),
                                picture.height(), picture.bytesPerLine() / 4},
                               count, segments);
}

TOverviewCanvas::TOverviewCanvas(QWidget *parent) : QWidget(parent)
{
    setToolTip(QStringLiteral("The segment on view has a yellow outline; while the changes are "
                              "shown (Ctrl+D), a changed segment has a magenta one, and where "
                              "both meet the yellow is drawn one pixel inside the magenta.\n"
                              "A click or a drag shows the segment under the mouse."));
}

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
    ChangedSegments = segments;
    std::sort(ChangedSegments.begin(), ChangedSegments.end(), ReadingOrder);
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
    // The outermost pixels of the current segment's square; on a changed segment one pixel
    // further in, so that its magenta outline stays in sight round the yellow one.
    int k = OverviewSegmentSide(Count);
    QRect square = SquareOf(CurrentX, CurrentY);
    if (k >= 4
        && std::binary_search(ChangedSegments.begin(), ChangedSegments.end(),
                              TSegmentPos{CurrentX, CurrentY}, ReadingOrder)) {
        square.adjust(1, 1, -1, -1);
        k -= 2;
    }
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
    resize(Views::OverviewFullSide, Views::OverviewFullSide);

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
