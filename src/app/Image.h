#pragma once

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

    /** The canvas, made on first use; the caller is drawing, so the area is repainted. */
    QImage &Canvas();
    bool HasCanvas() const { return !Image.isNull(); }

    /** The tooltip for a point of the area, following the mouse; none where it is empty. */
    std::function<QString(QPoint)> TipAt;

    void SetPixel(int x, int y, QRgb colour);
    /** Covers left and top but not right and bottom, clipped to the canvas. */
    void FillRect(int left, int top, int right, int bottom, QRgb colour);

protected:
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ShowTip(QPoint pos, QPoint globalPos);

    QImage Image;
};

/** Fills [left, right) × [top, bottom) of image, clipped to it. */
void FillImageRect(QImage &image, int left, int top, int right, int bottom, QRgb colour);
