#include "Image.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <stdexcept>

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true); // the tooltip follows the mouse from cell to cell
}

bool TImage::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        ShowTip(help->pos(), help->globalPos());
        return true;
    }
    return QWidget::event(event);
}

void TImage::mouseMoveEvent(QMouseEvent *event)
{
    if (QToolTip::isVisible())
        ShowTip(event->position().toPoint(), event->globalPosition().toPoint());
    QWidget::mouseMoveEvent(event);
}

void TImage::ShowTip(QPoint pos, QPoint globalPos)
{
    const QString text = TipAt ? TipAt(pos) : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, text, this);
}

QImage &TImage::Canvas()
{
    if (Image.isNull()) {
        Image = QImage(size(), QImage::Format_RGB32);
        Image.fill(palette().color(QPalette::Window));
    }
    update();
    return Image;
}

void TImage::paintEvent(QPaintEvent *)
{
    if (Image.isNull())
        return; // the parent's background shows through
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), Image);
}

// The drawing's pixels must be the images' own: 0xAARRGGBB.
static_assert(Rgb(255, 128, 0) == 0xFFFF8000u);

TPixels PixelsOf(QImage &image)
{
    if (image.depth() != 32)
        throw std::invalid_argument("the image has " + std::to_string(image.depth())
                                    + " bits a pixel, not 32");
    // bits() first: it detaches a shared image, and the drawing must write its own.
    auto *data = reinterpret_cast<TPixel *>(image.bits());
    return {data, image.width(), image.height(), image.bytesPerLine() / 4};
}
