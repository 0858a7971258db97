#include "ToolPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

qint64 Area(QRect r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

/* How much of the frames open a window at r would cover, in pixels. */
qint64 Covered(QRect r, const QList<QRect> &open)
{
    qint64 covered = 0;
    for (const QRect &frame : open)
        covered += Area(r & frame);
    return covered;
}

/* r moved as little as it takes to lie inside screen, its top left kept in it where it is
 * larger. */
QRect Inside(QRect r, QRect screen)
{
    r.moveLeft(std::max(screen.left(), std::min(r.left(), screen.right() + 1 - r.width())));
    r.moveTop(std::max(screen.top(), std::min(r.top(), screen.bottom() + 1 - r.height())));
    return r;
}

} // namespace

QPoint PlaceBeside(QSize size, QRect main, const QList<QRect> &open, QRect screen)
{
    // Along each side of the main window: level with it first, then past each window open,
    // then from the screen's edge.
    std::vector<QRect> beside;
    const auto along = [&](bool across, int fixed, int first) {
        std::vector<int> starts{first};
        for (const QRect &frame : open)
            starts.push_back(across ? frame.right() + 1 : frame.bottom() + 1);
        starts.push_back(across ? screen.left() : screen.top());
        for (const int start : starts)
            beside.push_back(across ? QRect(QPoint(start, fixed), size)
                                    : QRect(QPoint(fixed, start), size));
    };
    along(false, main.right() + 1, main.top());
    along(false, main.left() - size.width(), main.top());
    along(true, main.bottom() + 1, main.left());
    along(true, main.top() - size.height(), main.left());
    for (const QRect &r : beside)
        if (screen.contains(r) && Area(r & main) == 0 && Covered(r, open) == 0)
            return r.topLeft();

    // No room clear of them all: inside the screen, where it covers as little as can be of
    // the tool windows open, then of the main window. The places tried line up with the
    // edges of each, and of the screen.
    std::vector<int> xs{main.right() + 1, main.left() - size.width(), screen.left(),
                        screen.right() + 1 - size.width(), main.left()};
    std::vector<int> ys{main.top(), main.bottom() + 1, main.top() - size.height(), screen.top(),
                        screen.bottom() + 1 - size.height()};
    for (const QRect &frame : open) {
        xs.insert(xs.end(), {frame.right() + 1, frame.left() - size.width()});
        ys.insert(ys.end(), {frame.bottom() + 1, frame.top() - size.height()});
    }
    QRect best;
    std::pair<qint64, qint64> least{std::numeric_limits<qint64>::max(), 0};
    for (const int y : ys)
        for (const int x : xs) {
            const QRect r = Inside(QRect(QPoint(x, y), size), screen);
            const std::pair<qint64, qint64> covered{Covered(r, open), Area(r & main)};
            if (covered < least) {
                least = covered;
                best = r;
            }
        }
    return best.topLeft();
}
void OpenBeside(QWidget *tool, const QWidget *main)
{
    const QScreen *screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QList<QRect> open;
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window != tool && window != main && window->isVisible() && window->isWindow()
            && !window->isMinimized())
            open.push_back(window->frameGeometry());
    tool->move(PlaceBeside(tool->frameGeometry().size(), main->frameGeometry(), open,
                           screen->availableGeometry()));
}
