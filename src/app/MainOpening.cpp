// The window's ways in besides the prompts: a level opened from the command line or a drop,
// and the files of the level on view followed for changes.
#include "Main.h"

#include "Overview.h"

#include "Application.h"
#include "BusyCursor.h"
#include "Console.h"
#include "Controls.h"
#include "FileFollower.h"
#include "Files.h"
#include "Session.h"
#include "Texts.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

/* Runs a call once the widget has been painted for the first time, then goes. */
class TAfterFirstPaint : public QObject {
public:
    TAfterFirstPaint(QWidget *widget, std::function<void()> call)
        : QObject(widget), Call(std::move(call))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: the paint that is about to happen goes first.
            QTimer::singleShot(0, parent(), std::move(Call));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> Call;
};

} // namespace

void TfrmMain::OpenLevel(const TLevelPaths &paths, std::optional<TSegmentPos> start)
{
    const TCountedLoads counted(*Session, frmOverview ? frmOverview->Canvas : nullptr);
    Follower->Stop();
    EmptyStore(); // as Load maps does
    ScrollBarX->setEnabled(false);
    ScrollBarY->setEnabled(false);
    UpdateChangeViews();

    {
        const TBusyCursor busy;
        try {
            Session->Open(paths);
        } catch (const ELevelError &e) {
            // The prompts' next first offer is the file last tried, as after a prompt.
            OpenDialog->FileName = PathFromSystem(PathOf(paths, e.File));
            throw;
        }
    }
    OpenDialog->FileName = PathFromSystem(paths.InfoMap);

    const std::uint32_t n = Store().SegmentCount;
    TSegmentPos at = start.value_or(TSegmentPos{});
    if (!InsideLevel(at, n)) {
        Print(stderr,
              QStringLiteral("Corvane: %1; showing 0, 0.\n")
                  .arg(QString::fromStdString(OutsideLevelText(at, n))));
        at = {};
    }
    ShowLoadedLevel(at.X, at.Y);
}

void TfrmMain::OpenAtStart(const TLevelPaths &paths, std::optional<TSegmentPos> segment,
                           std::optional<TLevelPaths> compare, std::optional<TMapPlace> map)
{
    // Once the window has been painted: it appears at once, an error box has a window to
    // stand over, and the level follows a moment later.
    new TAfterFirstPaint(this, [this, paths, segment, compare, map] {
        Guarded([&] {
            OpenLevel(paths, segment);
            if (compare)
                CompareWith(*compare);
            if (map && CurrentSegment())
                OpenMap(*map);
        });
    });
}

void TfrmMain::OpenMap(const TMapPlace &place)
{
    if (!frmOverview || !frmOverview->isVisible())
        ToggleOverview();
    if (!place.Exponent)
        return;
    const TSegmentPos shown = CurrentSegment().value_or(TSegmentPos{});
    const std::int64_t cells = std::int64_t(Store().SegmentCount) * 64;
    std::int64_t x = place.X, y = place.Y;
    const bool outside = !place.OnSegment && (x < 0 || y < 0 || x >= cells || y >= cells);
    if (outside)
        Print(stderr,
              QStringLiteral("Corvane: cell %1, %2 lies outside the level of %3 (0 to %4 "
                             "each way); centring the map on segment %5, %6.\n")
                  .arg(x)
                  .arg(y)
                  .arg(QString::fromStdString(LevelSizeText(Store().SegmentCount)))
                  .arg(cells - 1)
                  .arg(shown.X)
                  .arg(shown.Y));
    if (place.OnSegment || outside) {
        // The middle of the segment: the corner of its cell 32, 32.
        x = std::int64_t(shown.X) * 64 + 32;
        y = std::int64_t(shown.Y) * 64 + 32;
    }
    frmOverview->Canvas->ShowAt(*place.Exponent, x, y);
}

bool TfrmMain::FollowingFiles() const
{
    return Follower->Following();
}

void TfrmMain::FollowedFilesChanged()
{
    if (!Session->LastLevel())
        return;
    const TLevelPaths paths = *Session->LastLevel();
    Guarded([&] {
        try {
            ReloadLevel();
        } catch (const EMapError &) {
            // A file removed while it was being read is waited for, like one already gone.
            for (const std::string &path : {paths.SegmentMap, paths.Waypoints, paths.InfoMap})
                if (!Inspect(path).Exists())
                    return;
            throw;
        }
    });
}

void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (LevelFromDrop(event->mimeData()))
        event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (LevelFromDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmMain::dropEvent(QDropEvent *event)
{
    const std::optional<TLevelPaths> level = LevelFromDrop(event->mimeData());
    if (!level) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // After the drop has been answered: the program it came from waits until then.
    QTimer::singleShot(0, this, [this, paths = *level] { Guarded([&] { OpenLevel(paths); }); });
}
