#include "Application.h"
#include "Main.h"

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
