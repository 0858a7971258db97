/*
 * Turns a level on disk into a PNG of the main window on standard output. Loading, the segment's
 * range and the base's size are all checked before QApplication exists, so those failures need no
 * display. The level and base then go to the form, which is grabbed, and the picture is encoded in
 * memory before a byte of it is written. Problems met on the way pass through Fail, which prints
 * one line and gives the exit status 1.
 */
#include "WindowPicture.h"

#include "Compare.h"
#include "Console.h"
#include "Main.h"
#include "MapStore.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <cstdio>
#include <exception>

namespace {

/* The level in paths, or the line that says why it did not load. */
std::optional<QString> Load(TMapStore &store, const TLevelPaths &paths)
{
    try {
        LoadLevel(store, paths);
    } catch (const ELevelError &e) {
        // The three texts go in with one arg call, so a percent sign in a path is never taken for
        // a placeholder.
        return QStringLiteral("%1 %2: %3")
            .arg(QLatin1String(LevelFileName(e.File)), PathFromSystem(PathOf(paths, e.File)),
                 PathFromSystem(e.what()));
    }
    return std::nullopt;
}

int Fail(const QString &why)
{
    Print(stderr, QStringLiteral("Corvane: %1\n").arg(why));
    return 1;
}

} // namespace

int WriteWindowPicture(const TCommandLine &command, int &argc, char **argv)
{
    try {
        TMapStore level, base;
        if (const std::optional<QString> problem = Load(level, *command.Level))
            return Fail(*problem);
        const TSegmentPos at = command.Segment.value_or(TSegmentPos{0, 0});
        if (!InsideLevel(at, level.SegmentCount))
            return Fail(QString::fromStdString(OutsideLevelText(at, level.SegmentCount)));
        if (command.Compare) {
            if (const std::optional<QString> problem = Load(base, *command.Compare))
                return Fail(QStringLiteral("base ") + *problem);
            if (base.SegmentCount != level.SegmentCount)
                return Fail(QString::fromStdString(SummaryText(CompareLevels(base, level))));
        }
        // On no display unless one is asked for: nothing is shown.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication gui(argc, argv);
        QtPlatformStarted();
        TfrmMain frmMain;
        // The level is moved away here, so every use of its segment count has to come before this.
        frmMain.ShowLevel(std::move(level), *command.Level, at.X, at.Y);
        if (command.Compare) {
            // The base is set before the changes are turned on. It is declared ahead of the form
            // and so outlives it.
            frmMain.SetBase(base);
            frmMain.ToggleChanges();
        }
        const QImage picture = frmMain.grab().toImage();
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
            return Fail(QStringLiteral("cannot encode the window's picture as PNG"));
        std::fwrite(png.constData(), 1, std::size_t(png.size()), stdout);
        return FinishStandardOutput("Corvane") ? 0 : 1;
    } catch (const std::exception &e) {
        return Fail(PathFromSystem(e.what()));
    }
}
