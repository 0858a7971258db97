#include "Application.h"

#include "Console.h"
#include "Exchange.h"
#include "MapFile.h"
#include "OutputFile.h"
#include "Query.h"
#include "Texts.h"

#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QResource>

#include <stdexcept>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // For window lists and task bars; on Wayland the desktop entry gives the icon.
    setDesktopFileName(QStringLiteral(CORVANE_APP_ID));
    QIcon icon;
    for (const int size : {CORVANE_ICON_SIZES}) {
        // Raw pixels, uncompressed in the resources: nothing to decode before the window shows.
        const QResource pixels(QStringLiteral(":/icons/%1/" CORVANE_APP_ID ".argb").arg(size));
        if (pixels.isValid() && pixels.compressionAlgorithm() == QResource::NoCompression
            && pixels.size() == qint64(size) * size * 4)
            icon.addPixmap(QPixmap::fromImage(
                QImage(pixels.data(), size, size, size * 4, QImage::Format_ARGB32_Premultiplied)));
    }
    setWindowIcon(icon);
}

QString ApplicationTitle(const QString &programPath)
{
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorBoxText(const QString &message)
{
    // Not through UTF-8: a path's bytes that are not UTF-8 travel as lone surrogates.
    if (!message.isEmpty() && Texts::GainsFullStop(message.back().unicode()))
        return message + QLatin1Char('.');
    return message;
}

QString ErrorBoxMessage(const std::exception &e)
{
    // Our own errors are written for the user; anything else says how the code failed,
    // in the code's words, which are for a report and not for the box.
    if (dynamic_cast<const EMapError *>(&e) || dynamic_cast<const EQueryError *>(&e)
        || dynamic_cast<const EExchangeError *>(&e) || dynamic_cast<const EOutputError *>(&e))
        return QString::fromUtf8(e.what());
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("Not enough memory to do that");
    Print(stderr, QStringLiteral("Corvane: internal error: %1\n").arg(QString::fromUtf8(e.what())));
    return QStringLiteral("Something went wrong inside Corvane, and what was asked was not done. "
                          "What went wrong is on standard error, for a report");
}

void TApplication::HandleException(const std::exception &e) noexcept
{
    try {
        QMessageBox box(QMessageBox::Critical,
                        ApplicationTitle(QCoreApplication::applicationFilePath()),
                        ErrorBoxText(ErrorBoxMessage(e)), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText); // a path may hold '<' or '&'
        box.exec();
    } catch (...) {
        // Nothing sensible is left to show the error with; carrying on beats ending.
    }
}
