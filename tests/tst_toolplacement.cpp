#include "Application.h"
#include "FindWindow.h"
#include "Main.h"
#include "ReachWindow.h"
#include "TestSupport.h"
#include "ToolPlacement.h"
#include "UserKeys.h"

#include <QScreen>
#include <QTemporaryFile>
#include <QtTest>

/*
 * Where the tool windows open where no window manager places them: beside the main window
 * where the screen has room, never over one another. Run on a screen of 1920 × 1080 pixels
 * (Qt's offscreen platform, configured by main below).
 */
class TestToolPlacement : public QObject {
    Q_OBJECT

private slots:
    void placeBeside_data();
    void placeBeside();
    void toolWindowsOpenBesideTheMainWindow();
};

void TestToolPlacement::placeBeside_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QList<QRect>>("open");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("at");
    const QRect fullHd(0, 0, 1920, 1080), small(0, 0, 800, 600);
    const QRect main(100, 100, 929, 549); // right edge 1028, bottom 648
    QTest::newRow("to the right, level with it")
        << QSize(420, 360) << main << QList<QRect>{} << fullHd << QPoint(1029, 100);
    QTest::newRow("below the one open there")
        << QSize(420, 360) << main << QList<QRect>{QRect(1029, 100, 420, 360)} << fullHd
        << QPoint(1029, 460);
    QTest::newRow("no room to the right: to the left")
        << QSize(420, 360) << QRect(950, 100, 929, 549) << QList<QRect>{} << fullHd
        << QPoint(530, 100);
    QTest::newRow("no room at either side: below")
        << QSize(420, 360) << QRect(0, 0, 929, 549) << QList<QRect>{} << QRect(0, 0, 1280, 1024)
        << QPoint(0, 549);
    QTest::newRow("a screen right of another")
        << QSize(300, 200) << QRect(1100, 100, 929, 549) << QList<QRect>{}
        << QRect(1000, 0, 1200, 1080) << QPoint(1100, 649);
    // Centred on a full HD screen there is room beside for neither: the window goes where it
    // covers none of the open one, and least of the main window.
    QTest::newRow("no room beside: clear of the other, over little of the main window")
        << QSize(640, 400) << QRect(495, 265, 929, 549) << QList<QRect>{QRect(1424, 265, 420, 360)}
        << fullHd << QPoint(1280, 680);
    // No room clear of the other either: over as little of it as can be, inside the screen.
    QTest::newRow("a small screen")
        << QSize(420, 360) << QRect(0, 0, 929, 549) << QList<QRect>{QRect(160, 200, 640, 400)}
        << small << QPoint(0, 0);
}

void TestToolPlacement::placeBeside()
{
    QFETCH(QSize, size);
    QFETCH(QRect, main);
    QFETCH(QList<QRect>, open);
    QFETCH(QRect, screen);
    QFETCH(QPoint, at);
    QCOMPARE(PlaceBeside(size, main, open, screen), at);
}

/* Find, then Reach, then the map, each from its key in the main window: each inside the
 * screen, none over another; Find, which has room, right beside the main window. */
void TestToolPlacement::toolWindowsOpenBesideTheMainWindow()
{
    TfrmMain frm;
    frm.show();
    QVERIFY(ActivateWindow(&frm));
    const QRect screen = frm.screen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(1920, 1080));
    QList<QWidget *> opened;
    for (const int key : {Qt::Key_F, Qt::Key_R, Qt::Key_M}) {
        QVERIFY(ActivateWindow(&frm));
        QVERIFY(PressKey(key, Qt::ControlModifier));
        QTRY_VERIFY(QApplication::activeWindow() && QApplication::activeWindow() != &frm);
        QWidget *tool = QApplication::activeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(tool));
        const QRect frame = tool->frameGeometry();
        QVERIFY2(screen.contains(frame), qPrintable(tool->objectName()));
        for (const QWidget *before : opened)
            QVERIFY2(
                !frame.intersects(before->frameGeometry()),
                qPrintable(tool->objectName() + QStringLiteral(" over ") + before->objectName()));
        opened.push_back(tool);
    }
    QCOMPARE(frm.frmFind->frameGeometry().topLeft(),
             QPoint(frm.frameGeometry().right() + 1, frm.frameGeometry().top()));
}

int main(int argc, char *argv[])
{
    // A screen of the size most desktops have, instead of the platform's 800 × 600.
    QTemporaryFile screens;
    if (!screens.open())
        return 1;
    screens.write(R"({"windowFrameMargins": false, "screens": [{"name": "wide", "x": 0, "y": 0,
        "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96}]})");
    screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TApplication app(argc, argv);
    TestToolPlacement test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toolplacement.moc"
