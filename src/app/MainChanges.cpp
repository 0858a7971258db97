// The window's part in comparing a level with its base: the keys' actions, the base made
// from another level, and the views that follow the changes.
#include "Main.h"

#include "PathParts.h"

#include "Application.h"
#include "BusyCursor.h"
#include "Changes.h"
#include "ChangesWindow.h"
#include "Console.h"
#include "Overview.h"
#include "Session.h"
#include "ToolPlacement.h"

#include <QFileDialog>
#include <QKeyEvent>

void TfrmMain::ToggleChanges()
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    Session->ShowChanges(!Session->Changes().Shown);
    UpdateChangeViews(false);
    ShowSegment(at->X, at->Y);
}

void TfrmMain::CompareWith(const TLevelPaths &base)
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    {
        const TBusyCursor busy;
        Session->CompareWith(base);
    }
    UpdateChangeViews();
    ShowSegment(at->X, at->Y);
}

QString TfrmMain::BaseName() const
{
    const std::optional<std::string> &folder = Session->BaseFolder();
    return folder ? PathFromSystem(*folder) : QStringLiteral("as opened");
}

void TfrmMain::SetBase(const TMapStore &base)
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    Session->TakeBase(base);
    UpdateChangeViews();
    ShowSegment(at->X, at->Y);
}

void TfrmMain::CompareWithFolder()
{
    if (!CurrentSegment())
        return;
    QFileDialog dialog(this, QStringLiteral("Compare with"));
    dialog.setObjectName(QStringLiteral("CompareDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    CompareWith(LevelPathsInFolder(SystemPath(dialog.selectedFiles().first())));
}

void TfrmMain::ShowChangeList()
{
    if (!frmChanges) {
        frmChanges = new TfrmChanges(this);
        connect(frmChanges, &TfrmChanges::SegmentPicked, this,
                [this](std::uint32_t x, std::uint32_t y) { Guarded([&] { MoveTo(x, y); }); });
        OpenBeside(frmChanges, this);
    }
    frmChanges->SetChanges(CurrentSegment() ? &Session->Changes().Current() : nullptr,
                           Session->Changes().Restarted);
    frmChanges->show();
    frmChanges->raise();
    frmChanges->activateWindow();
}

void TfrmMain::UpdateChangeViews(bool findToo)
{
    if (findToo)
        UpdateFindViews(); // the session found the query again after the step
    if (frmChanges)
        frmChanges->SetChanges(CurrentSegment() ? &Session->Changes().Current() : nullptr,
                               Session->Changes().Restarted);
    if (!frmOverview)
        return;
    // Where the changes are looked at, and nowhere else: a note is not an error to stop for.
    frmOverview->SetNote(QString::fromStdString(Session->Changes().Restarted));
    frmOverview->SetChanged(&Session->Changes().Base(),
                            Session->Changes().Shown ? Session->Changes().List()
                                                     : std::vector<TSegmentChange>{});
}

void TfrmMain::NextChange(bool forward)
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    if (const std::optional<TSegmentPos> next = Session->Changes().Next(*at, forward))
        MoveTo(next->X, next->Y);
}

std::optional<bool> TfrmMain::HoldBase(QObject *watched, QEvent *event)
{
    // B held shows the base, from whichever control has the focus. A held key repeats as
    // release and press again; those are no change of mind, so the picture does not flicker.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_B && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const bool down = event->type() == QEvent::KeyPress;
            const std::optional<TSegmentPos> at = CurrentSegment();
            if (!key->isAutoRepeat() && at && Session->Changes().ShowingBase != down) {
                Session->ShowBase(down);
                ShowSegment(at->X, at->Y);
                SayWhatIsShown();
            }
            return at.has_value();
        }
    }
    // A release that goes to another window (a dialog opened meanwhile) is never seen here.
    if (watched == this && event->type() == QEvent::WindowDeactivate
        && Session->Changes().ShowingBase) {
        Session->ShowBase(false);
        if (const std::optional<TSegmentPos> at = CurrentSegment())
            ShowSegment(at->X, at->Y);
        SayWhatIsShown();
    }
    return std::nullopt;
}

void TfrmMain::SayWhatIsShown()
{
    const QString shown = Session->Changes().ShowingBase
        ? QStringLiteral(" \u2014 B held: the base, %1").arg(BaseName())
        : QString();
    if (frmOverview)
        frmOverview->setWindowTitle(QStringLiteral("Overview") + shown);
    if (frmChanges)
        frmChanges->setWindowTitle(QStringLiteral("Changes") + shown);
}
