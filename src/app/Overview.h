#pragma once

#include "ChangeBase.h"
#include "Level.h"
#include "MapCanvas.h"
#include "MapStore.h"
#include "OverviewPicture.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;

using Views::OverviewSegmentSide;

/** The overview picture of a whole store (see OverviewPicture.h); a null image for an empty
 *  store. */
QImage OverviewPicture(const TMapStore &store);

/**
 * The map's own window, titled "Overview": opened, it shows the level as the overview always
 * has (its size, scale and pixels); from there it zooms and pans. It hides when closed and
 * is shown again as it was.
 */
class TfrmOverview : public QWidget {
    Q_OBJECT

public:
    explicit TfrmOverview(QWidget *parent = nullptr);

    /** The level after a load or reload; a level of another size is shown whole again. */
    void SetLevel(const TMapStore &store);
    /** The level has left the store: the window says so, as before the first load. */
    void ClearLevel();
    /** A note on the changes, at the bottom; none hides the line. */
    void SetNote(const QString &note);
    void SetCurrent(std::uint32_t x, std::uint32_t y);
    /** Marks these changes since base, in reading order; none to show the level as it is. */
    void SetChanged(const TChangeBase *base, const std::vector<TSegmentChange> &changes);
    /** Marks the segments a find matched, in reading order; none for no find. */
    void SetFound(const std::vector<TSegmentPos> &found);

    TMapCanvas *Canvas;
    QLabel *Nothing;
    /** The status line, while a level is shown: the scale, the cell and segment under the
     *  mouse, the layers on. */
    QLabel *Status;
    /** Under it, what a reload made of the changes, where there is something to say. */
    QLabel *Note;

signals:
    void SegmentPicked(std::uint32_t x, std::uint32_t y);

private:
    void ShowStatus();

    std::uint32_t ShownCount = 0;
};
