#pragma once

#include "ChangeBase.h"
#include "LoadCounter.h"
#include "MapCounts.h"
#include "MapPicture.h"
#include "MapStore.h"
#include "Session.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

/*
 * While it stands, the loads that go through watcher (the session's) are counted for the
 * canvas as they read, where there is one; what a load that failed counted is dropped.
 */
class TCountedLoads {
public:
    TCountedLoads(TSession &session, class TMapCanvas *canvas);
    ~TCountedLoads();
    TCountedLoads(const TCountedLoads &) = delete;
    TCountedLoads &operator=(const TCountedLoads &) = delete;

private:
    TSession &Session;
    class TMapCanvas *Canvas;
};

/*
 * The map as a widget: the view fills it, drawn by the drawing library whenever something
 * changed. The wheel (with Ctrl or not) and a double-click zoom by two about the point
 * under the mouse; +, − (with Ctrl or not) about the centre; 0 and Ctrl+0 show the whole
 * level; the arrows pan by a quarter view, a drag by what the mouse moved, Shift+wheel and
 * a sideways wheel by an eighth of the width a step; a click without a drag picks the
 * segment under it. I, W, G, F and R switch the info map, the waypoints, the grid, the
 * find's marks and the reach; a right-click opens a menu of all that, and of the program's
 * actions.
 */
class TMapCanvas : public QWidget {
    Q_OBJECT

public:
    explicit TMapCanvas(QWidget *parent = nullptr);

    /**
     * The level on view, after every load and reload; counted again, unless its load was
     * counted as it read (LoadCounter). A level of another size than before is shown as the
     * overview has always shown it (OverviewView).
     */
    void SetLevel(const TMapStore &store);
    /** The level has left the store (emptied for a load, or about to be): nothing is drawn
     *  from it until the next SetLevel. */
    void ClearLevel();
    /** Shown a load's rows, it counts them for the next SetLevel while the load reads on. */
    Views::TLoadCounter &LoadCounter() { return Counter; }
    /** The current segment: outlined, and kept in view. */
    void SetCurrent(std::uint32_t x, std::uint32_t y);
    /** The changes to show, in reading order as a comparison lists them; none to show none.
     *  base outlives the call. */
    void SetChanged(const TChangeBase *base, const std::vector<TSegmentChange> &changes);
    /** Marks the segments a find matched, in reading order; none for no find. */
    void SetFound(const std::vector<TSegmentPos> &found);

    /** The view the overview has always shown: its scale, centred on the level. */
    void ShowOverview();
    /** Scale 2^exponent (clamped to the level's), centred on the corner of cell (x, y). */
    void ShowAt(int exponent, std::int64_t x, std::int64_t y);
    /** Cell (column, row from the bottom) in sight: where its pixel lies outside the view,
     *  the view centres on it at the same scale. */
    void Reveal(std::int64_t column, std::int64_t row);
    /** Where the pixel of cell (column, row) lies in the widget. */
    QPoint PointOf(std::int64_t column, std::int64_t row) const;
    /** Zooms by 2^steps keeping the view pixel at stays where it is. */
    void ZoomAbout(QPoint at, int steps);
    /** The whole level: the largest scale at which it fits, centred. */
    void ShowWholeLevel();
    /** Moves the view by (dx, dy) of its pixels. */
    void Pan(std::int64_t dx, std::int64_t dy);

    void SetInfo(bool on);
    void SetWaypoints(bool on);
    void SetGrid(bool on);
    /** Whether a find's marks are drawn; they are kept while hidden. */
    void SetFoundShown(bool on);
    bool FoundShown() const { return ShowFound; }
    bool HasFound() const { return !FoundSegments.empty(); }
    /** Whether the reach's layer is asked for: it is drawn once SetReach gives a reach with
     *  its cells. */
    void SetReachShown(bool on);
    bool ReachShown() const { return ShowReach; }
    /** The reach of the level on view, with its cells; none while it is not known. */
    void SetReach(std::shared_ptr<const TReach> reach);
    /** The reach by rules is being worked out for something waiting on it (a step to the
     *  next problem), or nothing is waiting: the status line says which. */
    void SetReachAwaited(bool waiting, TReachOptions rules);
    /** Whether changes are marked. */
    bool HasChanges() const { return Drawn.Changed != nullptr; }
    const Views::TMapLayers &Layers() const { return Drawn; }

    /** What the view shows, for its size. */
    Views::TMapView View() const;
    /** The side of the picture of the whole level at the overview's scale. */
    int OverviewSide() const;
    /** Segment (x, y)'s square in the widget, which may lie partly or wholly outside it. */
    QRect SquareOf(std::uint32_t x, std::uint32_t y) const;
    /** The view as drawn. */
    QImage Shown();
    /** The status line: the scale, the cell and segment under the mouse, the layers on. */
    QString StatusText() const;

signals:
    /** R, or the menu, asked for the reach's layer or took it away. */
    void ReachShownChanged(bool on);
    /** A click without a drag on the segment under the mouse. */
    void SegmentPicked(std::uint32_t x, std::uint32_t y);
    /** What StatusText says may have changed. */
    void StatusChanged();
    /** The right-click menu is about to open, its own items in it: more may be added. */
    void MenuOpening(QMenu *menu);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    /** Whether the store holds a whole level of the size the view was made for; a store
     *  emptied or refilled under the canvas is never drawn nor looked into. */
    bool HasLevel() const;
    void Redraw();
    void Changed();
    /** The mouse is at (vx, vy) of the view, or off it. */
    void PointerAt(std::optional<QPoint> at);
    void FillMenu(QMenu &menu, QPoint at);

    const TMapStore *Store = nullptr;
    Views::TMapCounts Counts;
    Views::TLoadCounter Counter;
    std::uint32_t Count = 0;
    /* The view: its scale and P's pixel at its top left. */
    int Exponent = 0;
    std::int64_t Left = 0, Top = 0;
    QSize ViewSize; // the widget's size Left and Top were worked out for
    Views::TMapLayers Drawn;
    std::vector<TSegmentChange> ChangedSegments;
    std::vector<TSegmentPos> FoundSegments;
    bool ShowFound = true;
    bool ShowReach = false;
    std::shared_ptr<const TReach> Reach;
    bool ReachAwaited = false;
    TReachOptions AwaitedRules;
    std::optional<QPoint> Pointer;
    /* A segment picked here is under the mouse: showing it moves nothing. */
    bool Picking = false;
    QImage Image;
    bool Stale = true;
    /* A press not yet known to be a click or the start of a drag. */
    QPoint Pressed;
    QPoint Last;
    bool Dragging = false;
    bool Pressing = false;
    /* A wheel turns in steps of 120; a touchpad's small ones add up to them. */
    int WheelPending = 0;
    int SidewaysPending = 0;
};
