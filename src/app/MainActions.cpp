// The window's part in making its actions findable: the context menu, the Keys window and
// the About box.
#include "Main.h"

#include "About.h"
#include "Actions.h"
#include "Application.h"
#include "KeysWindow.h"
#include "ToolPlacement.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

namespace {

/* The README's line: where it is installed, found from the program's own folder so that an
 * install under another prefix names its own; for a program run from its build, the
 * checkout's. A path is never put inside parentheses, where a wrapped line would break. */
QString ReadmeLine()
{
    const QString beside = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                           + QLatin1String(CORVANE_README_FROM_PROGRAM));
    if (QFileInfo::exists(beside))
        return QStringLiteral("README: ") + beside;
    if (QFileInfo::exists(QLatin1String(CORVANE_README_CHECKOUT)))
        return QStringLiteral("README, in the checkout this was built from:\n")
            + QLatin1String(CORVANE_README_CHECKOUT);
    return QStringLiteral("README, once installed:\n") + QLatin1String(CORVANE_README_INSTALLED);
}

} // namespace

QString AboutText()
{
    return QStringLiteral("%1\nQt %2\n%3")
        .arg(QString::fromStdString(AboutHead()), QLatin1String(qVersion()), ReadmeLine());
}

void TfrmMain::ShowActionMenu(std::optional<QPoint> at)
{
    if (!at) {
        // From the keyboard: at the focused control, as a right-click there would.
        // The keys reach the program from any of its windows: the map, Find, Changes, Keys.
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            focus = this;
        at = focus->mapToGlobal(focus->rect().center());
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ActionMenu"));
    FillActionMenu(menu, *this);
    menu.exec(*at);
}

void TfrmMain::ShowKeys()
{
    if (!frmKeys) {
        frmKeys = new TfrmKeys(this);
        OpenBeside(frmKeys, this);
    }
    frmKeys->show();
    frmKeys->raise();
    frmKeys->activateWindow();
}

void TfrmMain::ShowAbout()
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About Corvane"), AboutText(),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setIconPixmap(windowIcon().pixmap(64));
    box.exec();
}

void TfrmMain::contextMenuEvent(QContextMenuEvent *event)
{
    // Reached from every control but the scroll bars, which open their own menu.
    Guarded([&] { ShowActionMenu(event->globalPos()); });
    event->accept();
}
