#pragma once

#include "Reach.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QProgressBar;
class QTableView;

/* The blocked and apart waypoints as rows, made as they are drawn: a level of a million
 * segments may hold millions. */
class TReachModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    /** The reach's problems, or none where reach is null. */
    void SetReach(const TReach *reach);
    const TReachProblem &At(int row) const { return Reach->Problems[std::size_t(row)]; }
    /** The first row of segment at; −1 where it has none. */
    int RowOf(TSegmentPos at) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const TReach *Reach = nullptr;
};

/**
 * The "Reach" window: which cells are open and how a unit moves, the summary of the level's
 * reach, and its blocked and apart waypoints in reading order. A click or Return on a row
 * shows that segment; Escape closes it.
 */
class TfrmReach : public QWidget {
    Q_OBJECT

public:
    explicit TfrmReach(QWidget *parent = nullptr);

    /** The options the check boxes show. */
    TReachOptions Options() const;
    void SetOptions(TReachOptions options);
    /** The reach found (null for none yet); working says it is being worked out, problem
     *  what stopped it; level whether a level is on view at all. */
    void ShowReach(const TReach *reach, bool level, bool working, const QString &problem);
    /** How far the work is, 0 to 1. */
    void ShowProgress(double done);
    /** Makes the first row of the segment on view the table's current one, in sight; none
     *  where the segment holds no problem. */
    void Follow(TSegmentPos at);

    QCheckBox *OpenSet;
    QCheckBox *Diagonal;
    QProgressBar *Progress;
    QLabel *Summary;
    QTableView *Table;

signals:
    void OptionsChanged();
    void SegmentPicked(std::uint32_t x, std::uint32_t y);

private:
    void Pick(int row);
    /** The title names rules other than the default ones. */
    void ShowRules();

    TReachModel *Model;
    TSegmentPos Shown{UINT32_MAX, UINT32_MAX}; // the segment on view, as last told
};
