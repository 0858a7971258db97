#include "PickableRows.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

#include <algorithm>

namespace {

/* The selected rows as a spreadsheet takes them: a line a row, the cells as shown, tabs
 * between them. */
QString SelectedRowsText(const QTableView *table)
{
    QModelIndexList rows = table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    const QAbstractItemModel *model = table->model();
    QString text;
    for (const QModelIndex &row : rows) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row.row(), column).data().toString();
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

/* Return on the current row: the table itself would only move to the next cell. Copy takes
 * the selected rows: the program's own Copy, whose key works in every window, would take
 * the segment on view instead. */
class TReturnPicks : public QObject {
public:
    TReturnPicks(QTableView *table, std::function<void(int)> pick)
        : QObject(table), Table(table), Pick(std::move(pick))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == Table && event->type() == QEvent::FocusIn)
            // Once the table has made a row current: the row Return would pick is shown as
            // the selection, not only as a focus frame a style may leave out.
            QMetaObject::invokeMethod(
                Table,
                [table = Table] {
                    const QModelIndex current = table->currentIndex();
                    if (table->hasFocus() && current.isValid()
                        && !table->selectionModel()->isRowSelected(current.row(), {}))
                        table->selectionModel()->select(
                            current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                },
                Qt::QueuedConnection);
        if (watched == Table && event->type() == QEvent::ShortcutOverride
            && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
            event->accept(); // the key comes to the table, not to the program's shortcut
            return true;
        }
        if (watched == Table && event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
                if (Table->selectionModel()->hasSelection())
                    QApplication::clipboard()->setText(SelectedRowsText(Table));
                return true;
            }
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter)
                && Table->currentIndex().isValid()) {
                Pick(Table->currentIndex().row());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView *Table;
    std::function<void(int)> Pick;
};

} // namespace

void MakeRowsPickable(QTableView *table, std::function<void(int row)> pick)
{
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows to copy may be many (Shift and Ctrl with a click or the arrows); a click still
    // picks the one clicked.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the table for the window's next control, as in every other list: moving
    // from cell to cell it would never let a keyboard out.
    table->setTabKeyNavigation(false);
    QObject::connect(table, &QTableView::clicked, table,
                     [pick](const QModelIndex &index) { pick(index.row()); });
    table->installEventFilter(new TReturnPicks(table, std::move(pick)));
}
