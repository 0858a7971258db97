/*
 * Shows a comparison as a summary line above a table with one row per changed segment, and reports
 * the segment of a picked row through a signal. SetChanges rebuilds the table from scratch and
 * keeps no pointer to the comparison, so it must be called again whenever the comparison changes.
 * Pick works from the table's cells alone.
 */
#include "ChangesWindow.h"

#include "PickableRows.h"

#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

TfrmChanges::TfrmChanges(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmChanges"));
    setWindowTitle(QStringLiteral("Changes"));
    Summary = new QLabel;
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setTextFormat(Qt::PlainText);
    Table = new QTableWidget(0, 6);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setHorizontalHeaderLabels({QStringLiteral("X"), QStringLiteral("Y"),
                                      QStringLiteral("set"), QStringLiteral("cleared"),
                                      QStringLiteral("info"), QStringLiteral("waypoints")});
    MakeRowsPickable(Table, [this](int row) { Pick(row); });

    // The label and table are created without a parent; adding them to this layout makes the
    // window their owner.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Summary);
    layout->addWidget(Table);
    // Wide enough for every column beside the vertical bar a long list brings.
    const QMargins margins = layout->contentsMargins();
    // The frame is counted twice, for the left and right edges.
    const int tableWidth = Table->horizontalHeader()->length() + 2 * Table->frameWidth()
        + Table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    resize(std::max(420, tableWidth + margins.left() + margins.right()), 360);
    SetChanges(nullptr);
}

void TfrmChanges::SetChanges(const TComparison *comparison, const std::string &note)
{
    // Dropping the rows first deletes the old items, so a null comparison leaves only the message.
    Table->setRowCount(0);
    if (!comparison) {
        Summary->setText(QStringLiteral("Nothing to compare yet: load a level, and its changes "
                                        "since will be listed here."));
        return;
    }
    // A note replaces the summary text only; the rows are listed either way.
    Summary->setText(QString::fromStdString(note.empty() ? SummaryText(*comparison) : note));
    Table->setRowCount(int(comparison->Changes.size()));
    int row = 0;
    for (const TSegmentChange &change : comparison->Changes) {
        const QString cells[6] = {QString::number(change.At.X),
                                  QString::number(change.At.Y),
                                  QString::number(change.Added),
                                  QString::number(change.Removed),
                                  QString::number(change.Info),
                                  QString::fromStdString(MovedWaypointsText(change.Waypoints))};
        for (int column = 0; column < 6; ++column)
            Table->setItem(row, column, new QTableWidgetItem(cells[column]));
        ++row;
    }
}

void TfrmChanges::Pick(int row)
{
    // The position is read back from the cell text, so columns 0 and 1 must remain X and Y as
    // plain numbers. A row lacking either item emits nothing.
    const QTableWidgetItem *x = Table->item(row, 0);
    const QTableWidgetItem *y = Table->item(row, 1);
    if (x && y)
        emit SegmentPicked(x->text().toUInt(), y->text().toUInt());
}
