#include "AppTestMain.h"
#include "Controls.h"
#include "Image.h"
#include "Main.h"
#include "ModalDriver.h"
#include "TestSupport.h"

#include <QFontInfo>
#include <QPushButton>
#include <QScreen>

/* The window as it starts: its frame, its layout, its controls; and the error box. */
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void frame();
    void layout_data();
    void layout();
    void panelTextsFitBesideTheZoomView();
    void tabOrder();
    void scrollBarKeys_data();
    void scrollBarKeys();
    void boxTitle_data();
    void boxTitle();
    void boxText_data();
    void boxText();
    void errorLeavingAHandlerShowsTheBox();
    void destroyClearsTheStore();
    void applicationIcon();
};

void TestWindow::frame()
{
    TfrmMain frm;
    QCOMPARE(frm.objectName(), QStringLiteral("frmMain"));
    QCOMPARE(frm.windowTitle(), QStringLiteral("Corvane 1.0 by Tamsk"));
    QCOMPARE(frm.size(), QSize(929, 549));
    QCOMPARE(frm.minimumSize(), QSize(929, 549));
    QCOMPARE(frm.maximumSize(), QSize(929, 549));
    const Qt::WindowFlags flags = frm.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(frm.autoFillBackground());
    QCOMPARE(frm.palette().color(QPalette::Window), QColor(192, 192, 192));

    const QFontInfo font(frm.font());
    QCOMPARE(font.pixelSize(), 11);
    QVERIFY2(font.family() == QStringLiteral("MS Sans Serif")
                 || font.family() == QStringLiteral("Liberation Sans"),
             qPrintable(font.family()));

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(frm.pos(),
             QPoint(screen.left() + std::max(0, (screen.width() - 929) / 2),
                    screen.top() + std::max(0, (screen.height() - 549) / 2)));
}

void TestWindow::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry"); // labels: width and height come from their text
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    const QString image = QStringLiteral("TImage"), label = QStringLiteral("TLabel");
    const QColor none;
    struct {
        const char *name;
        QString kind;
        QRect geometry;
        const char *text;
        QColor colour;
    } rows[] = {
        {"btnLoad", QStringLiteral("QPushButton"), {16, 208, 75, 25}, "Load maps", none},
        {"imgUpLeft", image, {16, 280, 64, 64}, "", none},
        {"imgUp", image, {88, 280, 64, 64}, "", none},
        {"imgUpRight", image, {160, 280, 64, 64}, "", none},
        {"imgLeft", image, {16, 352, 64, 64}, "", none},
        {"imgCurrent", image, {88, 352, 64, 64}, "", none},
        {"imgRight", image, {160, 352, 64, 64}, "", none},
        {"imgDownLeft", image, {16, 424, 64, 64}, "", none},
        {"imgDown", image, {88, 424, 64, 64}, "", none},
        {"imgDownRight", image, {160, 424, 64, 64}, "", none},
        {"ScrollBarX", QStringLiteral("TScrollBar"), {16, 520, 209, 17}, "", none},
        {"ScrollBarY", QStringLiteral("TScrollBar"), {264, 280, 17, 209}, "", none},
        {"txtXY", label, {248, 520, 0, 0}, "99, 99", none},
        {"Label18", label, {312, 280, 0, 0}, "Waypoint data:", none},
        {"Label1", label, {312, 304, 0, 0}, "Label1", none},
        {"Label2", label, {312, 320, 0, 0}, "Label2", none},
        {"Label3", label, {312, 336, 0, 0}, "Label3", none},
        {"Label4", label, {312, 352, 0, 0}, "Label4", none},
        {"Label5", label, {312, 368, 0, 0}, "Label5", QColor(255, 0, 0)},
        {"Label6", label, {312, 384, 0, 0}, "Label6", QColor(0, 255, 0)},
        {"Label7", label, {312, 400, 0, 0}, "Label7", QColor(0, 0, 255)},
        {"Label8", label, {312, 416, 0, 0}, "Label8", QColor(255, 255, 0)},
        {"Label9", label, {312, 432, 0, 0}, "Label9", none},
        {"Label10", label, {312, 448, 0, 0}, "Label10", none},
        {"Label11", label, {312, 464, 0, 0}, "Label11", none},
        {"Label12", label, {312, 480, 0, 0}, "Label12", none},
        {"imgZoomUp", image, {400, 16, 255, 255}, "", none},
        {"imgZoom", image, {400, 280, 255, 255}, "", none},
        {"imgZoomRight", image, {664, 280, 255, 255}, "", none},
        {"Label13", label, {720, 64, 0, 0}, "Info map:", none},
        {"imgInfo", image, {720, 88, 127, 127}, "", none},
        {"Label14", label, {856, 88, 0, 0}, "00 = Red", none},
        {"Label15", label, {856, 104, 0, 0}, "01 = Green", none},
        {"Label16", label, {856, 120, 0, 0}, "10 = Blue", none},
        {"Label17", label, {856, 136, 0, 0}, "11 = White", none},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.kind << row.geometry
                                << QString::fromLatin1(row.text) << row.colour;
}

void TestWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    TfrmMain frm;
    auto *control = frm.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->parentWidget(), &frm);

    if (auto *label = qobject_cast<TLabel *>(control)) {
        QCOMPARE(label->pos(), geometry.topLeft());
        QCOMPARE(label->text(), text);
        QCOMPARE(label->size(), label->sizeHint()); // sized to its text
        QVERIFY(label->height() >= 13 && label->height() <= 15);
        const QColor expected =
            colour.isValid() ? colour : frm.palette().color(QPalette::WindowText);
        QCOMPARE(label->palette().color(QPalette::WindowText), expected);
        QVERIFY(label->geometry().right() < 929);
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), text);
    if (auto *image = qobject_cast<TImage *>(control))
        QVERIFY(!image->HasCanvas());
    if (auto *bar = qobject_cast<TScrollBar *>(control)) {
        QVERIFY(!bar->isEnabled());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 4);
        QVERIFY(bar->focusPolicy() & Qt::TabFocus);
    }
}

void TestWindow::panelTextsFitBesideTheZoomView()
{
    // The widest texts the panel can show must end before imgZoom at x = 400.
    TfrmMain frm;
    TLabel *labels[] = {frm.Label1,  frm.Label2,  frm.Label3, frm.Label4, frm.Label5,
                        frm.Label6,  frm.Label7,  frm.Label8, frm.Label9, frm.Label10,
                        frm.Label11, frm.Label12, frm.Label18};
    const QStringList widest = {QStringLiteral("U1: 1111 1111"),
                                QStringLiteral("U2: 1111 1111"),
                                QStringLiteral("R1: 1111 1111"),
                                QStringLiteral("R2: 1111 1111"),
                                QStringLiteral("WP1: WW, WW"),
                                QStringLiteral("WP2: MM, MM"),
                                QStringLiteral("WP3: DD, DD"),
                                QStringLiteral("WP4: 00, 00"),
                                QStringLiteral("Used: 1111 1111"),
                                QStringLiteral("DD"),
                                QStringLiteral("DD"),
                                QStringLiteral("DD"),
                                QStringLiteral("Waypoint data:")};
    for (int i = 0; i < 13; ++i) {
        labels[i]->SetCaption(widest[i]);
        QCOMPARE(labels[i]->x(), 312);
        QVERIFY2(labels[i]->geometry().right() < 400,
                 qPrintable(widest[i] + QStringLiteral(" ends at ")
                            + QString::number(labels[i]->geometry().right())));
    }
    frm.txtXY->SetCaption(QStringLiteral("4294967295, 4294967295"));
    QCOMPARE(frm.txtXY->x(), 248);
}

void TestWindow::tabOrder()
{
    TfrmMain frm;
    QList<QWidget *> stops;
    QWidget *w = frm.btnLoad;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            stops.append(w);
        w = w->nextInFocusChain();
    } while (w != frm.btnLoad && stops.size() < 10);
    QCOMPARE(stops.size(), 3);
    QCOMPARE(stops[1], frm.ScrollBarX);
    QCOMPARE(stops[2], frm.ScrollBarY);
}

void TestWindow::scrollBarKeys_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const int h = Qt::Horizontal, v = Qt::Vertical;
    QTest::newRow("horizontal Right") << h << int(Qt::Key_Right) << 3 << 4;
    QTest::newRow("horizontal Left") << h << int(Qt::Key_Left) << 3 << 2;
    QTest::newRow("horizontal Left at 0") << h << int(Qt::Key_Left) << 0 << 0;
    QTest::newRow("horizontal Page Down") << h << int(Qt::Key_PageDown) << 3 << 7;
    QTest::newRow("horizontal Page Down clamped") << h << int(Qt::Key_PageDown) << 8 << 9;
    QTest::newRow("horizontal Home") << h << int(Qt::Key_Home) << 6 << 0;
    QTest::newRow("horizontal End") << h << int(Qt::Key_End) << 2 << 9;
    QTest::newRow("vertical Up") << v << int(Qt::Key_Up) << 5 << 4;
    QTest::newRow("vertical Down") << v << int(Qt::Key_Down) << 5 << 6;
    QTest::newRow("vertical Page Up") << v << int(Qt::Key_PageUp) << 5 << 1;
    QTest::newRow("vertical Page Up clamped") << v << int(Qt::Key_PageUp) << 2 << 0;
    QTest::newRow("vertical End") << v << int(Qt::Key_End) << 0 << 9;
}

void TestWindow::scrollBarKeys()
{
    QFETCH(int, orientation);
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);
    TScrollBar bar{Qt::Orientation(orientation)};
    bar.setRange(0, 9);
    bar.setPageStep(4);
    bar.setValue(from);
    QSignalSpy changes(&bar, &QScrollBar::valueChanged);
    QTest::keyClick(&bar, Qt::Key(key));
    QCOMPARE(bar.value(), to);
    QCOMPARE(changes.size(), from == to ? 0 : 1); // nothing for a step that goes nowhere
}

void TestWindow::boxTitle_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("title");
    QTest::newRow("ours") << "/usr/local/bin/Corvane"
                          << "Corvane";
    QTest::newRow("upper case with extension") << "C:/Tools/VIEWER.EXE"
                                               << "Viewer";
    QTest::newRow("first dot counts") << "/opt/My.tool.v2.exe"
                                      << "My";
    QTest::newRow("first letter kept as it is") << "corVANE"
                                                << "corvane";
    QTest::newRow("folder with dots") << "/home/a.b/Corvane"
                                      << "Corvane";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/x/\xc3\x84RGER.bin")
                               << QString::fromUtf8("\xc3\x84rger");
    QTest::newRow("hidden file: nothing before the dot") << "/x/.hidden"
                                                         << "";
}

void TestWindow::boxTitle()
{
    QFETCH(QString, program);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(program), title);
}

void TestWindow::boxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << "Files don't match"
                            << "Files don't match.";
    QTest::newRow("exclamation mark") << "You loaded the Info map!"
                                      << "You loaded the Info map!";
    QTest::newRow("apostrophe, exclamation") << "You didn't load the Info map!"
                                             << "You didn't load the Info map!";
    QTest::newRow("full stop itself") << "Done."
                                      << "Done.";
    QTest::newRow("path ending in a letter") << "Error opening file: /a/b.raw"
                                             << "Error opening file: /a/b.raw.";
    QTest::newRow("path ending in a slash (after '.')") << "Error opening file: /a/"
                                                        << "Error opening file: /a/.";
    QTest::newRow("comma sorts before '.'") << "a,"
                                            << "a,";
    QTest::newRow("hyphen sorts before '.'") << "a-"
                                             << "a-";
    QTest::newRow("digit") << "code 7"
                           << "code 7.";
    QTest::newRow("blank") << "x "
                           << "x ";
    QTest::newRow("empty") << ""
                           << "";
}

void TestWindow::boxText()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(ErrorBoxText(message), text);
}

void TestWindow::errorLeavingAHandlerShowsTheBox()
{
    TModalDriver driver;
    driver.CloseBox();
    bool after = false;
    Guarded([] { throw EMapError("Files don't match"); });
    after = true;
    QVERIFY(after); // the handler's caller carries on
    QCOMPARE(driver.Seen.size(), 1);
    const TModalDriver::TSeen &box = driver.Seen.first();
    QCOMPARE(box.Kind, QStringLiteral("box"));
    QCOMPARE(box.Title, ApplicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(box.Title, QStringLiteral("tst_window")); // the first character keeps its case
    QCOMPARE(box.Text, QStringLiteral("Files don't match."));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestWindow::destroyClearsTheStore()
{
    QTemporaryDir dir;
    const TLevelPaths paths =
        WriteLevel(QFile::encodeName(dir.path()).toStdString(), MixedLevel(1, 3));
    {
        TfrmMain frm;
        frm.LoadSegmentMap(QString::fromStdString(paths.SegmentMap));
        frm.LoadWaypoints(QString::fromStdString(paths.Waypoints));
        frm.LoadInfoMap(QString::fromStdString(paths.InfoMap));
        QCOMPARE(TfrmMain::Store().InfoSegments.Rows(), 2u);
    }
    QVERIFY(TfrmMain::Store().Segments.Empty());
    QVERIFY(TfrmMain::Store().WaypointSegments.Empty());
    QVERIFY(TfrmMain::Store().InfoSegments.Empty());
}

/* The icon rendered at build time reaches the application at every size. */
void TestWindow::applicationIcon()
{
    const QIcon icon = QGuiApplication::windowIcon();
    QVERIFY(!icon.isNull());
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        const QRgb middle = image.pixel(size / 2, size / 2); // the waypoint, red at any size
        QVERIFY(qRed(middle) > 2 * qGreen(middle) && qRed(middle) > 2 * qBlue(middle));
    }
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.corvane.Corvane"));
}

CORVANE_APP_TEST_MAIN(TestWindow)
#include "tst_window.moc"
