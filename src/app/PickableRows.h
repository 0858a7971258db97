#pragma once

#include <functional>

class QTableView;

/**
 * Makes table a list to go from, as the Find, Changes and Reach windows have one: whole
 * rows, one at a time, never edited; a click on a row, or Return or keypad Enter on the
 * current one, calls pick with its row; Copy (Ctrl+C) puts the selected rows on the clipboard
 * as tab-separated lines.
 */
void MakeRowsPickable(QTableView *table, std::function<void(int row)> pick);
