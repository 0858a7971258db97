// The window's part in telling whether the level works: the Reach window, the steps through
// the segments holding a blocked or apart waypoint, and the work behind them.
#include "Main.h"

#include "Application.h"
#include "Compare.h"
#include "MapCanvas.h"
#include "MapFile.h"
#include "Overview.h"
#include "ReachWindow.h"
#include "ReachWork.h"
#include "Session.h"
#include "ToolPlacement.h"

#include <QTimer>

#include <algorithm>

void TfrmMain::ShowReach()
{
    if (!frmReach) {
        frmReach = new TfrmReach(this);
        frmReach->SetOptions(Session->ReachRules());
        connect(frmReach, &TfrmReach::OptionsChanged, this,
                [this] { Guarded([&] { SetReachRules(frmReach->Options()); }); });
        connect(frmReach, &TfrmReach::SegmentPicked, this,
                [this](std::uint32_t x, std::uint32_t y) { Guarded([&] { MoveTo(x, y); }); });
        if (const std::optional<TSegmentPos> at = CurrentSegment())
            frmReach->Follow(*at);
        OpenBeside(frmReach, this);
    }
    RestartReach();
    frmReach->show();
    frmReach->raise();
    frmReach->activateWindow();
}

TReachOptions TfrmMain::ReachRules() const
{
    return Session->ReachRules();
}

void TfrmMain::SetReachRules(TReachOptions options)
{
    if (frmReach)
        frmReach->SetOptions(options);
    if (options == Session->ReachRules() && ReachWork)
        return;
    if (ReachWork)
        ReachWork->Stop();
    // A find that names the reach is found again by the new rules, at once.
    Session->SetReachRules(options);
    UpdateFindViews();
    RestartReach();
}

void TfrmMain::NextProblem(bool forward)
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    const TReach *reach = LevelReach();
    if (!reach) {
        // Taken once the reach is known: the key says where to go, not when. One that could
        // not be worked out is tried again: memory may have been freed since.
        if (ReachWork && !ReachWork->Working() && !ReachWork->Problem().isEmpty())
            ReachWork->Stop();
        ReachStep = forward;
        RestartReach();
        return;
    }
    const std::optional<TSegmentPos> next = NextInReadingOrder(
        reach->Problems, *at, forward, [](const TReachProblem &p) { return p.Segment; });
    if (!next)
        return;
    MoveTo(next->X, next->Y);
    // Close up, the segment in the map's view may leave its waypoint out of it: the map
    // shows the first of the segment's problems.
    if (frmOverview && frmOverview->isVisible()) {
        const auto first =
            FirstFrom(reach->Problems, *next, [](const TReachProblem &p) { return p.Segment; });
        if (first != reach->Problems.end() && first->Segment == *next)
            frmOverview->Canvas->Reveal(first->CellX, first->CellY);
    }
}

const TReach *TfrmMain::LevelReach() const
{
    return CurrentSegment() ? Session->Reach().get() : nullptr;
}

bool TfrmMain::WorkingOutReach() const
{
    return ReachWork && ReachWork->Working();
}

void TfrmMain::RestartReach()
{
    if (!ReachWork) {
        ReachWork = new TReachWork(this);
        connect(ReachWork, &TReachWork::Progressed, this, [this](double done) {
            if (frmReach)
                frmReach->ShowProgress(done);
        });
        connect(ReachWork, &TReachWork::Finished, this, [this] {
            Guarded([&] {
                const std::optional<bool> step = std::exchange(ReachStep, std::nullopt);
                Session->ReachWorkedOut(ReachWork->Shared());
                UpdateReachViews();
                if (step && LevelReach())
                    NextProblem(*step);
                else if (step && !ReachWork->Problem().isEmpty())
                    // The key waited for it: it says why it goes nowhere.
                    throw EMapError(ReachWork->Problem().toStdString());
            });
        });
        // Whatever writes the store stops the work first; it starts again once the step is
        // over, whether it succeeded or not, on the level then on view.
        Session->BeforeStoreChanges([this] {
            ReachWork->Stop();
            if (frmOverview) // its reach is of the level about to change
                frmOverview->Canvas->SetReach(nullptr);
            if (!std::exchange(ReachRestartQueued, true))
                QTimer::singleShot(0, this, [this] {
                    ReachRestartQueued = false;
                    Guarded([&] { RestartReach(); });
                });
        });
        connect(this, &TfrmMain::LevelLoaded, this, [this] { Guarded([&] { RestartReach(); }); });
    }
    const TReach *known = Session->Reach().get();
    if (Session->OnView() && !ReachWork->Working() && ReachWork->Problem().isEmpty()
        && (!known || (ReachCellsWanted && !known->Cells)))
        ReachWork->Start(Store(), Session->ReachRules(), ReachCellsWanted);
    if (!Session->OnView())
        ReachStep.reset();
    UpdateReachViews();
}

void TfrmMain::UpdateReachViews()
{
    // A step waiting for the reach says so where the user looks: the busy cursor over the
    // windows it will move, the map's status line, the Reach window's progress.
    const bool awaited = ReachStep.has_value() && WorkingOutReach();
    for (QWidget *window : {static_cast<QWidget *>(this), static_cast<QWidget *>(frmOverview)})
        if (window && awaited)
            window->setCursor(Qt::BusyCursor);
        else if (window)
            window->unsetCursor();
    if (frmOverview) {
        frmOverview->Canvas->SetReach(LevelReach() ? Session->Reach() : nullptr);
        frmOverview->Canvas->SetReachAwaited(awaited, Session->ReachRules());
    }
    if (!frmReach)
        return;
    const bool level = CurrentSegment().has_value();
    const bool working = WorkingOutReach();
    if (working && ReachWork)
        frmReach->ShowProgress(ReachWork->Progress());
    frmReach->ShowReach(LevelReach(), level, working && !LevelReach(),
                        ReachWork ? ReachWork->Problem() : QString());
}
