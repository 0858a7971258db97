/*
 * Fills two read-only tables once, in the constructor: the upper from WindowActions(), the lower
 * from MapKeyTable(). A key added to either source gets its row here with no change to this code.
 */
#include "KeysWindow.h"

#include "Actions.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmKeys::TfrmKeys(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmKeys"));
    setWindowTitle(QStringLiteral("Keys"));
    // Made without a parent; adding it to the layout below hands it to the dialog, which then
    // deletes it.
    Table = new QTableWidget(0, 2);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setHorizontalHeaderLabels({QStringLiteral("key"), QStringLiteral("what it does")});
    for (const TAction &action : WindowActions()) {
        // An action with null Keys has no shortcut to list, so it gets no row.
        if (!action.Keys)
            continue;
        // The count before the insert is the new row's index: with 5 rows, the sixth goes in at 5.
        const int row = Table->rowCount();
        Table->insertRow(row);
        Table->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(action.Keys)));
        Table->setItem(row, 1, new QTableWidgetItem(QString::fromUtf8(action.Words)));
    }
    MapTable = new QTableWidget(0, 2);
    MapTable->setObjectName(QStringLiteral("MapTable"));
    MapTable->setHorizontalHeaderLabels(
        {QStringLiteral("in the map window"), QStringLiteral("what it does")});
    for (const TMapKeyEntry &key : MapKeyTable()) {
        const int row = MapTable->rowCount();
        MapTable->insertRow(row);
        MapTable->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(key.Keys)));
        MapTable->setItem(row, 1, new QTableWidgetItem(QString::fromUtf8(key.Words)));
    }
    for (QTableWidget *table : {Table, MapTable}) {
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setWordWrap(true);
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        table->horizontalHeader()->setStretchLastSection(true);
        // Heights are measured once, from the rows present, so both tables must be filled before
        // this loop.
        table->resizeRowsToContents();
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Table, 3);
    layout->addWidget(MapTable, 2);
    resize(640, 700);
}
