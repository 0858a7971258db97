#include "KeysWindow.h"

#include "Actions.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmKeys::TfrmKeys(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmKeys"));
    setWindowTitle(QStringLiteral("Keys"));
    Table = new QTableWidget(0, 2);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setHorizontalHeaderLabels({QStringLiteral("key"), QStringLiteral("what it does")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setWordWrap(true);
    for (const TAction &action : WindowActions()) {
        if (!action.Keys)
            continue;
        const int row = Table->rowCount();
        Table->insertRow(row);
        Table->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(action.Keys)));
        Table->setItem(row, 1, new QTableWidgetItem(QString::fromUtf8(action.Words)));
    }
    Table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->resizeRowsToContents();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Table);
    resize(640, 520);
}
