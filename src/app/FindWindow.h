#pragma once

#include "Finding.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QTableView;

/* The matches of a find as rows: X, Y and the other quantities the query names. Rows are
 * made as they are drawn, so a million matches cost no more than a screenful. */
class TFoundModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    /** The finding's matches in store, or none where either is null. */
    void SetFinding(const TFinding *finding, const TMapStore *store);
    TSegmentPos At(int row) const { return Finding->Matches()[std::size_t(row)]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const TFinding *Finding = nullptr;
    const TMapStore *Store = nullptr;
    std::vector<TQuantity> Columns; // after X and Y
};

/**
 * The "Find" window: the query (the ones entered in this run to pick from), how many
 * segments match or what is wrong with the query, and the matches in reading order. Return
 * in the query finds; a click or Return on a row shows that segment; Escape closes it.
 */
class TfrmFind : public QWidget {
    Q_OBJECT

public:
    explicit TfrmFind(QWidget *parent = nullptr);

    /** The finding as it stands in store, the level on view (null for none). */
    void ShowFinding(const TFinding &finding, const TMapStore *store);
    /** The query could not be read: problem says where and why, over the last matches,
     *  which stay until a query that reads replaces them. */
    void ShowProblem(const QString &problem);

    QComboBox *Query;
    QLabel *Count;
    QTableView *Table;

signals:
    void QueryEntered(const QString &text);
    void SegmentPicked(std::uint32_t x, std::uint32_t y);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Enter();
    void Pick(int row);

    TFoundModel *Model;
};
