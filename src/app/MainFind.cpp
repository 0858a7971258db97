// The window's part in finding segments by what they hold: the Find window, the steps
// through the matches and the map's marks.
#include "Main.h"

#include "Application.h"
#include "BusyCursor.h"
#include "FindWindow.h"
#include "Overview.h"
#include "Session.h"
#include "ToolPlacement.h"

void TfrmMain::ShowFind()
{
    if (!frmFind) {
        frmFind = new TfrmFind(this);
        connect(frmFind, &TfrmFind::QueryEntered, this,
                [this](const QString &text) { Guarded([&] { FindQuery(text); }); });
        connect(frmFind, &TfrmFind::SegmentPicked, this,
                [this](std::uint32_t x, std::uint32_t y) { Guarded([&] { MoveTo(x, y); }); });
        // A finding may predate the window, and UpdateFindViews skips a window not yet made, so
        // the new one is filled here before it is first shown.
        UpdateFindViews();
        OpenBeside(frmFind, this);
    }
    frmFind->show();
    frmFind->raise();
    frmFind->activateWindow();
}

void TfrmMain::FindQuery(const QString &text)
{
    // The busy cursor's scope ends before the handler runs. A query error returns early, leaving
    // the map's marks as they were; other exceptions pass to the caller.
    try {
        const TBusyCursor busy;
        Session->Find(text.toStdString());
    } catch (const EQueryError &e) {
        if (frmFind)
            frmFind->ShowProblem(QString::fromStdString(e.what()));
        return;
    }
    UpdateFindViews();
}

void TfrmMain::NextMatch(bool forward)
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    // The step starts from the segment on view, not from a remembered match, so it follows moves
    // made by other means.
    if (const std::optional<TSegmentPos> next = Session->Finding().Next(*at, forward))
        MoveTo(next->X, next->Y);
}

const TFinding &TfrmMain::LevelFinding() const
{
    return Session->Finding();
}

void TfrmMain::UpdateFindViews()
{
    // Null tells the Find window that no segment is on view, as while a level is being replaced.
    const TMapStore *store = CurrentSegment() ? &Store() : nullptr;
    if (frmFind)
        frmFind->ShowFinding(Session->Finding(), store);
    if (frmOverview)
        frmOverview->SetFound(Session->Finding().Matches());
}
