#include "Image.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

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
