/*
 * Keeps a view of a level's map that can be moved and zoomed, and turns mouse, wheel, key and menu
 * input into changes of it. The view is Exponent with Left and Top; zooms and moves rewrite those,
 * while the layer setters rewrite Drawn, whose pointers lead mostly into members of the canvas.
 * Such changes end in Changed, which only marks the picture stale and asks for a paint; the
 * drawing waits for Redraw, called by paintEvent or Shown. The store is borrowed, not copied:
 * SetLevel has to follow a load, ClearLevel has to come before the store goes, and HasLevel guards
 * the reads.
 */
#include "MapCanvas.h"

#include "Compare.h"
#include "Console.h"
#include "Reach.h"
#include "Texts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QString Hint = QStringLiteral(
    "Wheel, + and \u2212: zoom \u00b7 a drag or the arrows: move \u00b7 0: the whole level \u00b7 "
    "a click: show that segment \u00b7 I, W, G: the info map, the waypoints, the grid \u00b7 "
    "F: the find's marks \u00b7 a right-click: the menu");

constexpr int WheelStep = 120;

/* The zoom keys take Ctrl as the usual zoom keys of other programs do; the rest do not. */
bool IsZoomKey(int key)
{
    // Equal counts as plus because the two share a key on many layouts, so zooming in needs no
    // Shift there.
    return key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus || key == Qt::Key_0;
}

} // namespace

TCountedLoads::TCountedLoads(TSession &session, TMapCanvas *canvas)
    : Session(session), Canvas(canvas)
{
    // Without a canvas the session is given no counter, and the load reads on uncounted.
    Session.WatchLoads(Canvas ? &Canvas->LoadCounter() : nullptr);
}

TCountedLoads::~TCountedLoads()
{
    // The session lets go of the counter before the counter is emptied. SetLevel has to run while
    // this object stands, since it is what takes the counts over.
    Session.WatchLoads(nullptr);
    if (Canvas)
        Canvas->LoadCounter().Drop();
}

TMapCanvas::TMapCanvas(QWidget *parent) : QWidget(parent)
{
    // Without a focus policy the widget would get no keys; this one takes the focus by click and
    // by Tab.
    setFocusPolicy(Qt::StrongFocus);
    // Qt then skips clearing the background before a paint, which holds only as long as paintEvent
    // covers the whole widget with Image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
    setMouseTracking(true); // the status line follows the mouse
}

void TMapCanvas::SetLevel(const TMapStore &store)
{
    // Worked out before Store and Count are overwritten. After ClearLevel Store is null, so the
    // next level starts at the overview even when its size is the same.
    const bool otherSize = !Store || store.SegmentCount != Count;
    Store = &store;
    Count = store.SegmentCount;
    if (!Counter.Take(store, Counts))
        Counts.Build(store); // where memory runs out the map counts as it draws
    if (otherSize)
        ShowOverview();
    // ShowOverview has already done this for another size; a reload of the same size keeps its
    // view and needs it here.
    Changed();
}

void TMapCanvas::ClearLevel()
{
    Store = nullptr;
    Count = 0;
    // Drawn.Reach is a bare pointer into what Reach owns, so the two have to go together.
    Reach.reset(); // of the level that left
    Drawn.Reach = nullptr;
    Changed();
}

bool TMapCanvas::HasLevel() const
{
    // Count is the size at the last SetLevel, so a store since refilled with another size is
    // refused. The row checks refuse one that is only partly read.
    return Store && Count != 0 && Store->SegmentCount == Count && Store->Segments.Rows() == Count
        && Store->WaypointSegments.Rows() == Count && Store->InfoSegments.Rows() == Count;
}

void TMapCanvas::SetFound(const std::vector<TSegmentPos> &found)
{
    // A copy, because Drawn.Found points at this member and is read at later paints, when the
    // caller's list may be gone.
    FoundSegments = found;
    SetFoundShown(ShowFound);
}

void TMapCanvas::SetFoundShown(bool on)
{
    ShowFound = on;
    Drawn.Found = !ShowFound || FoundSegments.empty() ? nullptr : &FoundSegments;
    Changed();
}

void TMapCanvas::SetReachShown(bool on)
{
    // A listener that answers ReachShownChanged by setting the same value again ends here instead
    // of going round in a loop.
    if (on == ShowReach)
        return;
    ShowReach = on;
    // ShowReach may be on while Drawn.Reach is null; StatusText relies on that difference to tell
    // that the reach is still awaited.
    Drawn.Reach = ShowReach && Reach && Reach->Cells ? Reach.get() : nullptr;
    Changed();
    emit ReachShownChanged(on);
}

void TMapCanvas::SetReach(std::shared_ptr<const TReach> reach)
{
    Reach = std::move(reach);
    // The old reach may have been freed by the line above, so the pointer is set anew before
    // anything can draw through it.
    Drawn.Reach = ShowReach && Reach && Reach->Cells ? Reach.get() : nullptr;
    Changed();
}

void TMapCanvas::SetReachAwaited(bool waiting, TReachOptions rules)
{
    ReachAwaited = waiting;
    AwaitedRules = rules;
    // The picture does not depend on these two, so only the status line is refreshed and nothing
    // is redrawn.
    emit StatusChanged();
}

void TMapCanvas::SetCurrent(std::uint32_t x, std::uint32_t y)
{
    Drawn.Current = TSegmentPos{x, y};
    // The segment stays in sight: where its middle has left the view, it comes to the middle.
    // One picked here is under the mouse already, and the map stays as the user holds it.
    const QRect square = SquareOf(x, y);
    // The square is in widget coordinates, so its centre less half the view is the distance to
    // move. In a view 800 wide, a centre at 900 gives 900 - 400 = 500, and the segment lands at
    // 400.
    if (HasLevel() && !Picking && !rect().contains(square.center()))
        Pan(square.center().x() - width() / 2, square.center().y() - height() / 2);
    Changed();
}

void TMapCanvas::SetChanged(const TChangeBase *base, const std::vector<TSegmentChange> &changes)
{
    ChangedSegments = changes;
    // The base is not copied and has to live as long as it is set here. Base and list are set or
    // cleared together, so the drawing does not meet one without the other.
    Drawn.Base = ChangedSegments.empty() ? nullptr : base;
    Drawn.Changed = ChangedSegments.empty() ? nullptr : &ChangedSegments;
    Changed();
}

void TMapCanvas::ShowOverview()
{
    // A level is Count * 64 cells a side, so Count * 32 is its middle: 16 segments make 1024
    // cells, with the middle at 512.
    ShowAt(Views::OverviewExponent(Count), std::int64_t(Count) * 32, std::int64_t(Count) * 32);
}

void TMapCanvas::ShowAt(int exponent, std::int64_t x, std::int64_t y)
{
    // The exponent is clamped first because the view's corner is worked out at that scale.
    Exponent =
        std::clamp(exponent, Views::MapSmallestExponentFor(Count), Views::MapLargestExponent);
    const Views::TMapView view = Views::MapViewAt(Count, Exponent, x, y, width(), height());
    Left = view.Left;
    Top = view.Top;
    // resizeEvent measures its shift from this size, so it has to be recorded whenever Left and
    // Top are worked out afresh.
    ViewSize = size();
    Changed();
}

QPoint TMapCanvas::PointOf(std::int64_t column, std::int64_t row) const
{
    const std::int64_t cells = std::int64_t(Count) * 64;
    const std::int64_t px = Views::MapScaled(column, Exponent) - Left;
    const std::int64_t py = Views::MapScaled(cells - 1 - row, Exponent) - Top;
    return QPoint(int(std::clamp<std::int64_t>(px, -(1 << 30), 1 << 30)),
                  int(std::clamp<std::int64_t>(py, -(1 << 30), 1 << 30)));
}

void TMapCanvas::Reveal(std::int64_t column, std::int64_t row)
{
    if (!HasLevel() || rect().contains(PointOf(column, row)))
        return;
    ShowAt(Exponent, column, row);
}

void TMapCanvas::ZoomAbout(QPoint at, int steps)
{
    // The picture's pixel under the point doubles and the point is taken off again: with Left 100
    // and the point at 50, pixel 150 becomes 300 and Left 250. At the largest scale the loop ends,
    // so the view does not drift.
    for (; steps > 0 && Exponent < Views::MapLargestExponent; --steps) {
        ++Exponent;
        Left = 2 * (Left + at.x()) - at.x();
        Top = 2 * (Top + at.y()) - at.y();
    }
    // Left + at.x() is negative where the point lies left of the level. The shift rounds down
    // there too, -3 to -2, where a division would give -1.
    for (; steps < 0 && Exponent > Views::MapSmallestExponentFor(Count); ++steps) {
        --Exponent;
        // P's pixel under the point halves, rounded down as the picture's rules round.
        Left = ((Left + at.x()) >> 1) - at.x();
        Top = ((Top + at.y()) >> 1) - at.y();
    }
    Pan(0, 0); // the view kept on the level, as a move keeps it
}

void TMapCanvas::ShowWholeLevel()
{
    ShowAt(Views::FittingExponent(Count, width(), height()), std::int64_t(Count) * 32,
           std::int64_t(Count) * 32);
}

void TMapCanvas::Pan(std::int64_t dx, std::int64_t dy)
{
    // Some of the level stays in view, however far the view is moved.
    const std::int64_t side = Views::MapSide(Count, Exponent);
    // At least one column and one row of pixels stay in view: 800 wide with a side of 1024, Left
    // runs from -799 to 1023.
    Left = std::clamp<std::int64_t>(Left + dx, 1 - width(), side - 1);
    Top = std::clamp<std::int64_t>(Top + dy, 1 - height(), side - 1);
    Changed();
}

void TMapCanvas::SetInfo(bool on)
{
    Drawn.Info = on;
    Changed();
}

void TMapCanvas::SetWaypoints(bool on)
{
    Drawn.Waypoints = on;
    Changed();
}

void TMapCanvas::SetGrid(bool on)
{
    Drawn.Grid = on;
    Changed();
}

Views::TMapView TMapCanvas::View() const
{
    return {Exponent, Left, Top, width(), height()};
}

int TMapCanvas::OverviewSide() const
{
    return int(Views::MapSide(Count, Views::OverviewExponent(Count)));
}

QRect TMapCanvas::SquareOf(std::uint32_t x, std::uint32_t y) const
{
    const Views::TMapSquare square = Views::MapSegmentSquare(Count, Exponent, {x, y});
    auto clampInt = [](std::int64_t v) {
        return int(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30));
    };
    // The square comes in the whole picture's pixels; taking off Left and Top brings it into the
    // widget.
    return QRect(clampInt(square.Left - Left), clampInt(square.Top - Top), clampInt(square.Side),
                 clampInt(square.Side));
}

QImage TMapCanvas::Shown()
{
    // Draws first if stale, so the result is current even before a paint. An exception from the
    // drawing reaches the caller here, unlike in paintEvent. The returned image shares its pixels
    // until Redraw writes again, when bits() detaches.
    Redraw();
    return Image;
}

void TMapCanvas::Changed()
{
    // Nothing is drawn here, so several changes in a row cost one drawing at the next paint.
    Stale = true;
    update();
    emit StatusChanged();
}

void TMapCanvas::PointerAt(std::optional<QPoint> at)
{
    if (at == Pointer)
        return;
    Pointer = at;
    emit StatusChanged();
}

QString TMapCanvas::StatusText() const
{
    if (!HasLevel())
        return {};
    std::optional<Texts::TMapPointer> pointer;
    if (Pointer)
        pointer = Texts::TMapPointer{Pointer->x(), Pointer->y()};
    // The last flags tell of what is wanted but not on view: marks found but hidden, and a reach
    // asked for or awaited that has no layer drawn.
    return QString::fromStdString(
        Texts::MapStatus(Count, View(), pointer, Drawn, HasFound() && !ShowFound,
                         (ShowReach || ReachAwaited) && !Drawn.Reach, AwaitedRules));
}

void TMapCanvas::Redraw()
{
    if (!Stale && Image.size() == size())
        return;
    if (Image.size() != size())
        Image = QImage(size(), QImage::Format_RGB32);
    // Null for an empty widget or where memory ran out. Stale stays set, so a later call tries
    // again.
    if (Image.isNull())
        return;
    if (!HasLevel()) {
        Image.fill(palette().color(QPalette::Window));
    } else {
        // The drawing takes its line length in pixels, hence the bytes divided by the 4 of an
        // RGB32 pixel.
        Views::DrawMap({reinterpret_cast<TPixel *>(Image.bits()), Image.width(), Image.height(),
                        Image.bytesPerLine() / 4},
                       *Store, &Counts, View(), Drawn);
    }
    // Reached only when the drawing did not throw; after an exception the picture still counts as
    // stale.
    Stale = false;
}

bool TMapCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QString text = Hint;
        if (HasLevel()) {
            const Views::TMapCell cell =
                Views::MapCellAt(Count, View(), help->pos().x(), help->pos().y());
            // Below scale 1 a pixel covers several cells a side: exponent -3 gives 1 << 3 = 8. The
            // test also keeps the shift from a negative count.
            const std::int64_t cellsAPixel = Exponent >= 0 ? 1 : std::int64_t(1) << -Exponent;
            text = QString::fromStdString(Texts::MapTip(*Store, cell.Column, cell.Row, cellsAPixel,
                                                        Drawn.Base, Drawn.Reach))
                + QStringLiteral("\n\n") + Hint;
        }
        QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void TMapCanvas::paintEvent(QPaintEvent *)
{
    // Nothing may leave a paint, and a box is no answer inside one: a picture that cannot be
    // drawn stays blank, and why is said on standard error for a report.
    try {
        Redraw();
    } catch (const std::exception &e) {
        Image.fill(palette().color(QPalette::Window));
        // Otherwise each further paint would repeat the failed drawing and its message; now the
        // next try comes with the next change.
        Stale = false;
        Print(stderr,
              QStringLiteral("Corvane: the map could not be drawn: %1\n")
                  .arg(QString::fromUtf8(e.what())));
    }
    QPainter painter(this);
    painter.drawImage(0, 0, Image);
}

// From 800 to 600 wide Left grows by 100, and the middle pixel, Left + 400 before, is still the
// middle at 300. The sizes are halved apart, not their difference, so a run of resizes adds no
// rounding drift.
void TMapCanvas::resizeEvent(QResizeEvent *event)
{
    // The middle of the view stays where it is. The size the view was made for, not the
    // event's: a hidden widget's resizes reach it only when it is shown, without the old one.
    Left += ViewSize.width() / 2 - event->size().width() / 2;
    Top += ViewSize.height() / 2 - event->size().height() / 2;
    ViewSize = event->size();
    Changed();
}

void TMapCanvas::wheelEvent(QWheelEvent *event)
{
    QPoint delta = event->angleDelta();
    // Shift turns the wheel sideways, where the system has not done so already.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    // Sideways, a step moves the view by an eighth of its width; a touchpad's small ones by
    // their share of that, the remainder kept for the next.
    SidewaysPending += delta.x() * std::max(width() / 8, 1);
    // In a view 800 wide a full step of 120 gives 120 * 100 / 120 = 100 pixels. A small turn of 7
    // gives 700 / 120 = 5 and leaves 100 pending.
    const int pixels = SidewaysPending / WheelStep;
    SidewaysPending -= pixels * WheelStep;
    WheelPending += delta.y();
    // Three turns of 50 make 150: one step, with 30 left. The division rounds towards zero, so
    // turns the other way add up alike.
    const int steps = WheelPending / WheelStep;
    WheelPending -= steps * WheelStep;
    if (HasLevel()) {
        if (pixels != 0)
            Pan(-pixels, 0);
        if (steps != 0)
            ZoomAbout(event->position().toPoint(), steps);
    }
    event->accept();
}

void TMapCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    Pressing = true;
    Dragging = false;
    // Pressed stays where the button went down, for the drag test and the pick; Last follows the
    // drag.
    Pressed = Last = event->position().toPoint();
}

void TMapCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    PointerAt(at);
    if (!Pressing || !(event->buttons() & Qt::LeftButton))
        return;
    // Last is not moved on while the distance is too short, so the first pan makes up for it: with
    // a limit of 10, three moves of 4 pan by nothing, nothing and 12.
    if (!Dragging && (at - Pressed).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!Dragging) {
        Dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    // The view moves against the mouse, so the map goes with it: 5 to the right takes 5 off Left.
    if (HasLevel())
        Pan(Last.x() - at.x(), Last.y() - at.y());
    Last = at;
}

void TMapCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !Pressing)
        return;
    Pressing = false;
    if (Dragging) {
        Dragging = false;
        unsetCursor();
        return;
    }
    if (!HasLevel())
        return;
    // The press decides, not the release, so a small tremble between them cannot pick the
    // neighbour.
    const Views::TMapCell cell = Views::MapCellAt(Count, View(), Pressed.x(), Pressed.y());
    const std::int64_t cells = std::int64_t(Count) * 64;
    if (cell.Column < 0 || cell.Row < 0 || cell.Column >= cells || cell.Row >= cells)
        return; // outside the level
    Picking = true;
    const auto done = qScopeGuard([this] { Picking = false; });
    // A slot that calls SetCurrent within this emit finds Picking set and leaves the view alone;
    // the guard clears it even if a slot throws. A segment is 64 cells a side, so cell 130 is in
    // segment 2.
    emit SegmentPicked(std::uint32_t(cell.Column / 64), std::uint32_t(cell.Row / 64));
}

void TMapCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The click before it has shown the segment; the second one zooms in about the point.
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends this in place of the second press, and a release still follows. With Pressing off,
    // that release picks nothing.
    Pressing = Dragging = false;
    if (HasLevel())
        ZoomAbout(event->position().toPoint(), 1);
}

void TMapCanvas::leaveEvent(QEvent *)
{
    PointerAt(std::nullopt);
}

void TMapCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("MapMenu"));
    // From the mouse about its point; from the keyboard about the middle, as + and − zoom.
    FillMenu(menu, event->reason() == QContextMenuEvent::Mouse ? event->pos() : rect().center());
    // The menu lives on the stack until exec returns, so a listener may add items now but must not
    // keep the pointer.
    emit MenuOpening(&menu);
    menu.exec(event->globalPos());
    event->accept();
}

void TMapCanvas::FillMenu(QMenu &menu, QPoint at)
{
    const bool level = HasLevel();
    // Qt shows what follows the tab in the shortcut column without making a shortcut of it; the
    // keys themselves are handled in keyPressEvent, and the two have to be kept in step.
    auto item = [&](const QString &text, const QString &key, bool enabled, auto run) {
        QAction *action = menu.addAction(text + QLatin1Char('\t') + key);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    item(QStringLiteral("Zoom in"), QStringLiteral("+"),
         level && Exponent < Views::MapLargestExponent, [this, at] { ZoomAbout(at, 1); });
    item(QStringLiteral("Zoom out"), QStringLiteral("\u2212"),
         level && Exponent > Views::MapSmallestExponentFor(Count),
         [this, at] { ZoomAbout(at, -1); });
    item(QStringLiteral("Whole level"), QStringLiteral("0"), level, [this] { ShowWholeLevel(); });
    menu.addSeparator();
    auto layer = [&](const QString &text, const QString &key, bool enabled, bool on, auto run) {
        QAction *action = item(text, key, enabled, run);
        action->setCheckable(true);
        // The action is already connected, but setChecked emits toggled and not triggered, so
        // filling the menu switches nothing.
        action->setChecked(on);
    };
    layer(QStringLiteral("Info map"), QStringLiteral("I"), level, Drawn.Info,
          [this] { SetInfo(!Drawn.Info); });
    layer(QStringLiteral("Waypoints"), QStringLiteral("W"), level, Drawn.Waypoints,
          [this] { SetWaypoints(!Drawn.Waypoints); });
    layer(QStringLiteral("Grid"), QStringLiteral("G"), level, Drawn.Grid,
          [this] { SetGrid(!Drawn.Grid); });
    // ShowFound is on by default, so the tick also asks for marks to exist; otherwise an empty
    // find would look shown.
    layer(QStringLiteral("Find marks"), QStringLiteral("F"), level && HasFound(),
          HasFound() && ShowFound, [this] { SetFoundShown(!ShowFound); });
    layer(QStringLiteral("Reach"), QStringLiteral("R"), level, ShowReach,
          [this] { SetReachShown(!ShowReach); });
}

void TMapCanvas::keyPressEvent(QKeyEvent *event)
{
    // Dropping the keypad flag lets the keypad's keys work like the others. Ctrl is dropped for
    // zoom keys alone, so Ctrl+W is passed on below and does not switch the waypoints.
    Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (IsZoomKey(event->key()))
        modifiers &= ~Qt::ControlModifier;
    // Shift is let through because plus needs it on many layouts.
    if (!HasLevel() || (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const QPoint middle(width() / 2, height() / 2);
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomAbout(middle, 1);
        break;
    case Qt::Key_Minus:
        ZoomAbout(middle, -1);
        break;
    case Qt::Key_0:
        ShowWholeLevel();
        break;
    case Qt::Key_Left:
        Pan(-width() / 4, 0);
        break;
    case Qt::Key_Right:
        Pan(width() / 4, 0);
        break;
    case Qt::Key_Up:
        Pan(0, -height() / 4);
        break;
    case Qt::Key_Down:
        Pan(0, height() / 4);
        break;
    case Qt::Key_I:
        SetInfo(!Drawn.Info);
        break;
    case Qt::Key_W:
        SetWaypoints(!Drawn.Waypoints);
        break;
    case Qt::Key_G:
        SetGrid(!Drawn.Grid);
        break;
    case Qt::Key_F:
        // This works without any marks too: the choice is kept and applies to the next find.
        SetFoundShown(!ShowFound);
        break;
    case Qt::Key_R:
        SetReachShown(!ShowReach);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
