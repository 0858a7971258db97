#pragma once

#include "Pixels.h"

#include <QImage>
#include <QWidget>

#include <functional>

/**
 * An image area: it owns a pixel canvas of exactly its own size, made the first time it
 * is drawn on; until then it shows the window's background. The picture is scaled by
 * nearest neighbour on dense screens, so cells stay crisp.
 */
class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget *parent = nullptr);

    /** The canvas to draw on, made on first use; the area is repainted with what is drawn. */
    QImage &Canvas();
    /** The picture as it stands, for looking at; a null image before the first draw. */
    const QImage &Picture() const { return Image; }
    bool HasCanvas() const { return !Image.isNull(); }

    /** The tooltip for a point of the area, following the mouse; none where it is empty. */
    std::function<QString(QPoint)> TipAt;

protected:
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ShowTip(QPoint pos, QPoint globalPos);

    QImage Image;
};

/** An image's memory as the drawing writes it; std::invalid_argument unless it holds
 *  32 bits a pixel. */
TPixels PixelsOf(QImage &image);
