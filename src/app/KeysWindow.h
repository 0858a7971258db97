#pragma once

#include <QDialog>

class QTableWidget;

/**
 * The "Keys" window: every key the viewer takes, the scroll bars' own included, and what
 * it does, a row each, from the window's table of actions; under it the map window's own
 * keys and gestures. Escape closes it.
 */
class TfrmKeys : public QDialog {
    Q_OBJECT

public:
    explicit TfrmKeys(QWidget *parent = nullptr);

    QTableWidget *Table;
    QTableWidget *MapTable;
};
