#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

/**
 * Where a tool window whose frame is size opens, its frame's top left: beside the main
 * window's frame main (to its right, then its left, below, above) where screen has room for
 * it clear of main and of the frames open (the tool windows already on screen), sliding
 * along that side past them; where no such place is left, the place inside screen that
 * covers the least of the frames open, then of main.
 */
QPoint PlaceBeside(QSize size, QRect main, const QList<QRect> &open, QRect screen);

/** Moves tool, about to be shown for the first time, to where PlaceBeside puts it beside
 *  main, clear of the program's other windows on screen. A window manager may place it
 *  anew; without one, nothing else would, and it would open at the screen's corner. */
void OpenBeside(QWidget *tool, const QWidget *main);
