#pragma once

#include "Compare.h"

#include <QWidget>

#include <cstdint>

class QLabel;
class QTableWidget;

/**
 * The "Changes" window: a line that sums up what changed since the level on view was
 * opened, then a table of the changed segments in reading order (X, Y, cells set, cells
 * cleared, info cells, waypoints moved). A click or Return on a row shows that segment.
 */
class TfrmChanges : public QWidget {
    Q_OBJECT

public:
    explicit TfrmChanges(QWidget *parent = nullptr);

    /** The changes of the level on view; none while no level is on view. A note, where
     *  given, is said instead of the summary. */
    void SetChanges(const TComparison *comparison, const std::string &note = {});

    QLabel *Summary;
    QTableWidget *Table;

signals:
    void SegmentPicked(std::uint32_t x, std::uint32_t y);

private:
    void Pick(int row);
};
