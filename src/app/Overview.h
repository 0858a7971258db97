#pragma once

#include "Level.h"
#include "MapStore.h"
#include "OverviewPicture.h"
#include "Views.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QScrollArea;

/* The overview picture (see OverviewPicture.h) as the window and the command line show it. */

using Views::OverviewSegmentSide;

/** The overview of a whole store; a null image for an empty store. */
QImage OverviewPicture(const TMapStore &store);

/** Marks changed segments in an overview picture of a count × count level. */
void MarkChangedSegments(QImage &picture, std::uint32_t count,
                         const std::vector<TSegmentPos> &segments);

/** Shows an overview picture at one pixel per pixel with the current segment outlined. */
class TOverviewCanvas : public QWidget {
    Q_OBJECT

public:
    explicit TOverviewCanvas(QWidget *parent = nullptr);

    void SetPicture(QImage picture, std::uint32_t count);
    void SetCurrent(std::uint32_t x, std::uint32_t y);
    /** The square of segment (x, y) in the picture. */
    QRect SquareOf(std::uint32_t x, std::uint32_t y) const;
    /** Marks these segments as changed; none to show the picture as it is. */
    void SetChanged(const std::vector<TSegmentPos> &segments);

    static constexpr QRgb Outline = 0xFFFFFF00;
    /** A changed segment's outline, or its whole square where it has under 4 pixels a side. */
    static constexpr QRgb ChangedMark = Views::Magenta;

signals:
    /** The segment under a click, or under the mouse while it is dragged. */
    void SegmentPicked(std::uint32_t x, std::uint32_t y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void Pick(QPoint pos);

    QImage Picture;
    QImage Marked; // the picture with the changed segments marked; null when none are
    std::vector<TSegmentPos> ChangedSegments; // in reading order
    std::uint32_t Count = 0;
    std::uint32_t CurrentX = 0, CurrentY = 0;
};

/** The overview's own window; it hides when closed and is shown again as it was. */
class TfrmOverview : public QWidget {
    Q_OBJECT

public:
    explicit TfrmOverview(QWidget *parent = nullptr);

    /** Makes the picture of a whole store and shows it. */
    void SetLevel(const TMapStore &store);
    void SetCurrent(std::uint32_t x, std::uint32_t y);
    /** Marks these segments as changed in the picture; none to show it as it is. */
    void SetChanged(const std::vector<TSegmentPos> &segments);

    TOverviewCanvas *Canvas;
    QLabel *Nothing;

signals:
    void SegmentPicked(std::uint32_t x, std::uint32_t y);
    /** Ctrl+M pressed in this window: the same key that opened it. */
    void ToggleRequested();

private:
    QScrollArea *Scroller;
};
