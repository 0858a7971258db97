// The window's part in finding one's way: the segment on view, moves by the keys, Go to
// segment, copying the position, the overview, and the views' tooltips.
#include "Main.h"

#include "Actions.h"
#include "Application.h"
#include "Changes.h"
#include "Controls.h"
#include "GoToDialog.h"
#include "Image.h"
#include "Overview.h"
#include "Panel.h"
#include "Session.h"
#include "Texts.h"
#include "Tips.h"
#include "ToolPlacement.h"
#include "Views.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

std::optional<TSegmentPos> TfrmMain::CurrentSegment() const
{
    // The session knows whether a level is on view, the bars which segment of it. They are
    // set for a new level just after it is taken, so a position outside it is none yet.
    if (!Session->OnView())
        return std::nullopt;
    const TSegmentPos at{std::uint32_t(ScrollBarX->value()),
                         std::uint32_t(ScrollBarY->maximum() - ScrollBarY->value())};
    if (!InsideLevel(at, Store().SegmentCount))
        return std::nullopt;
    return at;
}

void TfrmMain::Step(int dx, int dy)
{
    if (!CurrentSegment())
        return;
    // Through the bars, which clamp, so that the handlers run once for the move as for a
    // step of the bar's own. The vertical bar runs from the top row down.
    if (dx != 0)
        ScrollBarX->setValue(ScrollBarX->value() + dx);
    if (dy != 0)
        ScrollBarY->setValue(ScrollBarY->value() - dy);
}

void TfrmMain::MoveTo(std::uint32_t x, std::uint32_t y)
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    const std::uint32_t n = Store().SegmentCount;
    if (!at || x >= n || y >= n || (at->X == x && at->Y == y))
        return;
    {
        const QSignalBlocker holdX(ScrollBarX);
        const QSignalBlocker holdY(ScrollBarY);
        ScrollBarX->setValue(int(x));
        ScrollBarY->setValue(int(n - 1 - y));
    }
    ShowSegment(x, y);
}

void TfrmMain::GoToSegment()
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    TGoToDialog dialog(Store().SegmentCount, at->X, at->Y, this);
    if (dialog.exec() == QDialog::Accepted)
        MoveTo(dialog.X(), dialog.Y());
}

void TfrmMain::CopySegment()
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    QGuiApplication::clipboard()->setText(
        SegmentText(at->X, at->Y, Store().WaypointSegments[at->Y][at->X]));
}

void TfrmMain::ToggleOverview()
{
    if (!frmOverview) {
        frmOverview = new TfrmOverview(this);
        connect(frmOverview, &TfrmOverview::SegmentPicked, this,
                [this](std::uint32_t x, std::uint32_t y) { Guarded([&] { MoveTo(x, y); }); });
        // The map's menu ends with the program's actions, as the main window's menu lists them.
        connect(frmOverview->Canvas, &TMapCanvas::MenuOpening, this, [this](QMenu *menu) {
            menu->addSeparator();
            FillActionMenu(*menu, *this);
        });
        connect(frmOverview->Canvas, &TMapCanvas::ReachShownChanged, this, [this](bool on) {
            Guarded([&] {
                ReachCellsWanted = on;
                RestartReach();
            });
        });
        if (const std::optional<TSegmentPos> at = CurrentSegment()) {
            frmOverview->SetLevel(Store());
            UpdateChangeViews(false);
            UpdateFindViews();
            frmOverview->SetCurrent(at->X, at->Y);
        }
        OpenBeside(frmOverview, this);
    }
    if (frmOverview->isVisible()) {
        frmOverview->hide();
        return;
    }
    frmOverview->show();
    frmOverview->raise();
    frmOverview->activateWindow();
}

/* Each view's tooltip tells the cell under the mouse in the segment the view shows. */
void TfrmMain::ConnectViewTips()
{
    using TTip =
        QString (*)(const TMapStore &, std::uint32_t, std::uint32_t, QPoint, const TChangeBase *);
    struct TView {
        TImage *Image;
        TTip Tip;
        int Dx, Dy;
    };
    std::vector<TView> views;
    const std::array<TImage *, 9> tiles = Tiles();
    for (std::size_t i = 0; i < tiles.size(); ++i)
        views.push_back(
            {tiles[i], Views::TileTip, Views::TileOffsets[i].Dx, Views::TileOffsets[i].Dy});
    TImage *const zooms[3] = {imgZoom, imgZoomUp, imgZoomRight};
    for (std::size_t i = 0; i < 3; ++i)
        views.push_back(
            {zooms[i], Views::ZoomTip, Views::ZoomOffsets[i].Dx, Views::ZoomOffsets[i].Dy});
    views.push_back({imgInfo, Views::InfoTip, 0, 0});
    for (const auto &view : views)
        view.Image->TipAt = [this, view](QPoint pixel) {
            const std::optional<TSegmentPos> at = CurrentSegment();
            if (!at)
                return QString();
            // Past the left or bottom edge the position wraps round, far outside the level.
            return view.Tip(Store(), at->X + std::uint32_t(view.Dx), at->Y + std::uint32_t(view.Dy),
                            pixel, Session->Changes().ShownBase());
        };
}

std::array<TImage *, 9> TfrmMain::Tiles() const
{
    return {imgDownLeft, imgLeft,      imgUpLeft, imgUp,     imgUpRight,
            imgRight,    imgDownRight, imgDown,   imgCurrent};
}
