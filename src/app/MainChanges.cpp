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

#include <QFileDialog>
#include <QKeyEvent>

void TfrmMain::ToggleChanges()
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    Changes->Shown = !Changes->Shown;
    UpdateChangeViews();
    ShowSegment(at->X, at->Y);
}

void TfrmMain::CompareWith(const TLevelPaths &base)
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    const std::uint32_t n = Store().SegmentCount;
    TMapStore other;
    other.ReservedBytes = StoreBytes(n); // the level on view is held meanwhile
    try {
        const TBusyCursor busy;
        LoadLevel(other, base);
    } catch (const ELevelError &e) {
        // Said as the base's, or it reads as if the level on view had failed.
        throw ELevelError(e.File,
                          "The base to compare with does not load: " + std::string(e.what()),
                          e.CountRead);
    }
    SetBase(other);
    BaseName = LastLevel && FolderOf(LastLevel->SegmentMap) == FolderOf(base.SegmentMap)
        ? QStringLiteral("as opened")
        : PathFromSystem(FolderOf(base.SegmentMap));
}

void TfrmMain::SetBase(const TMapStore &base)
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    Changes->Rebase(base, Store());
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
    }
    frmChanges->SetChanges(CurrentSegment() ? &Changes->Current() : nullptr, Changes->Restarted);
    frmChanges->show();
    frmChanges->raise();
    frmChanges->activateWindow();
}

void TfrmMain::UpdateChangeViews()
{
    if (frmChanges)
        frmChanges->SetChanges(CurrentSegment() ? &Changes->Current() : nullptr,
                               Changes->Restarted);
    if (!frmOverview)
        return;
    std::vector<TSegmentPos> changed;
    if (Changes->Shown)
        for (const TSegmentChange &change : Changes->List())
            changed.push_back(change.At);
    frmOverview->SetChanged(changed);
}

void TfrmMain::NextChange(bool forward)
{
    const std::optional<TSegmentPos> at = CurrentSegment();
    if (!at)
        return;
    if (const std::optional<TSegmentPos> next = Changes->Next(*at, forward))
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
            if (!key->isAutoRepeat() && at && Changes->ShowingBase != down) {
                Changes->ShowingBase = down;
                ShowSegment(at->X, at->Y);
                SayWhatIsShown();
            }
            return at.has_value();
        }
    }
    // A release that goes to another window (a dialog opened meanwhile) is never seen here.
    if (watched == this && event->type() == QEvent::WindowDeactivate && Changes->ShowingBase) {
        Changes->ShowingBase = false;
        if (const std::optional<TSegmentPos> at = CurrentSegment())
            ShowSegment(at->X, at->Y);
        SayWhatIsShown();
    }
    return std::nullopt;
}

void TfrmMain::SayWhatIsShown()
{
    const QString shown = Changes->ShowingBase
        ? QStringLiteral(" \u2014 B held: the base, %1").arg(BaseName)
        : QString();
    if (frmOverview)
        frmOverview->setWindowTitle(QStringLiteral("Overview") + shown);
    if (frmChanges)
        frmChanges->setWindowTitle(QStringLiteral("Changes") + shown);
}

void TfrmMain::ReloadAndSay()
{
    ReloadLevel();
    // Said once, in the box a followed change that fails is said in, so that no change
    // list empties without a word.
    if (!Changes->Restarted.empty())
        throw std::runtime_error(Changes->Restarted);
}
