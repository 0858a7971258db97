/*
 * Reads the command line before creating the application, since pictures, help, version and usage
 * errors each end the program with their own exit code; otherwise it shows the main window, opens
 * any level named, and runs the event loop.
 */
#include "Application.h"
#include "CommandLine.h"
#include "Console.h"
#include "Main.h"
#include "WindowPicture.h"

int main(int argc, char *argv[])
{
    GuardStandardStreams();
    RouteQtMessages("Corvane");
    const TCommandLine command = ReadCommandLine(argc, argv);
    if (command.Action == TCommandLine::WritePicture)
        return WriteWindowPicture(command, argc, argv);
    if (command.Action != TCommandLine::Run)
        return AnswerCommandLine(command); // help, version or a usage error: no window
    TApplication app(argc, argv);
    QtPlatformStarted();
    TfrmMain frmMain;
    frmMain.show();
    if (command.Level)
        frmMain.OpenAtStart(*command.Level, command.Segment, command.Compare, command.Map);
    return app.exec();
}
