#include "PickableRows.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

namespace {

/* Return on the current row: the table itself would only move to the next cell. */
class TReturnPicks : public QObject {
public:
    TReturnPicks(QTableView *table, std::function<void(int)> pick)
        : QObject(table), Table(table), Pick(std::move(pick))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == Table && event->type() == QEvent::KeyPress) {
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
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the window's next control, as in every other list: moving
    // from cell to cell it would never let a keyboard out.
    table->setTabKeyNavigation(false);
    QObject::connect(table, &QTableView::clicked, table,
                     [pick](const QModelIndex &index) { pick(index.row()); });
    table->installEventFilter(new TReturnPicks(table, std::move(pick)));
}
