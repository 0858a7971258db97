// The module corvane-cli loads to draw the viewer's window (see RenderWindow.h).
#include "RenderWindow.h"

#include "Main.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <exception>

extern "C" __attribute__((visibility("default"))) int CorvaneRenderWindow(TRenderWindowCall *call)
{
    if (call->Version != RenderWindowCallVersion) {
        *call->Error = "the window module is of another build of corvane-cli";
        return 1;
    }
    // An exception derived from std::exception ends here as Error and 1, so that it does not leave
    // through the C entry.
    try {
        // On no display unless one is asked for.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The constructor reads QT_QPA_PLATFORM, so the variable is set above it. Widgets need a
        // live QApplication: gui is declared before frmMain and so destroyed after it.
        QApplication gui(*call->Argc, call->Argv);
        call->PlatformStarted();
        TfrmMain frmMain;
        frmMain.ShowLevel(std::move(*call->Level), *call->Paths, call->X, call->Y);
        if (call->Base) {
            frmMain.SetBase(*call->Base);
            frmMain.ToggleChanges();
        }
        // grab() renders the widget into a pixmap without the window being shown, so no event loop
        // has to run.
        const QImage picture = frmMain.grab().toImage();
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
            *call->Error = "cannot encode the picture as PNG";
            return 1;
        }
        call->Png->assign(png.begin(), png.end());
        return 0;
    } catch (const std::exception &e) {
        *call->Error = e.what();
        return 1;
    }
}
