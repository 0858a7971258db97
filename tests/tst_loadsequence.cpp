/*
 * Clicks the window's Load button while a TModalDriver answers the dialogs that follow, then
 * compares scroll bars, position text, pictures and labels with the level chosen. The answers are
 * queued before the click, because the click does not return until the dialogs are done with. Each
 * test has a window of its own, made in init and deleted in cleanup; the levels are written once
 * and only read after that. Rows count from the bottom of the level while the vertical bar counts
 * from the top, so row = maximum - value.
 */
#include "AppTestMain.h"
#include "Controls.h"
#include "Image.h"
#include "Main.h"
#include "ModalDriver.h"
#include "Panel.h"
#include "TestSupport.h"

#include <QPushButton>

/*
 * The load sequence and navigation as a person meets them: the real modal dialogs are
 * answered by a driver, and what the window shows afterwards is checked.
 */
class TestLoadSequence : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void completeLoad();
    void cancelAtEachPrompt_data();
    void cancelAtEachPrompt();
    void failureAtEachPrompt_data();
    void failureAtEachPrompt();
    void fileNameRuleOnReload();
    void fileClickedInTheListIsNotTakenAgain();
    void reloadSmallerAfterNavigatingLarger();
    void oneSegmentLevel();
    void navigation();
    void keyboardOnFocusedBars();

private:
    struct TLevelFiles {
        QString SegmentMap, Waypoints, InfoMap, Dir;
    };
    TLevelFiles Write(const QString &name, const TLevel &level);
    void Load(const TLevelFiles &files);

    QTemporaryDir Dir;
    // Kept in memory because labels and pixels are checked against it and the cut files are made
    // from it; the other levels are needed as files only.
    TLevel Level8;
    TLevelFiles Files8, Files16, Files4, Files1;
    TfrmMain *frm = nullptr;
};

namespace {

// Fills a neighbour tile that would lie outside the level; PurplePixel does the same beside the
// zoomed segment.
const QRgb RedPixel = qRgb(255, 0, 0);
const QRgb PurplePixel = qRgb(128, 0, 128);

// True when the picture has this one colour throughout. A picture without a canvas gives false, so
// !AllOf holds for it too; that is why completeLoad asks HasCanvas first of the tiles that should
// be drawn.
bool AllOf(TImage *image, QRgb colour)
{
    if (!image->HasCanvas())
        return false;
    const QImage &canvas = image->Canvas();
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != colour)
                return false;
    return true;
}

QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

TestLoadSequence::TLevelFiles TestLoadSequence::Write(const QString &name, const TLevel &level)
{
    const QString dir = Dir.filePath(name);
    QDir().mkpath(dir);
    const TLevelPaths paths = WriteLevel(QFile::encodeName(dir).toStdString(), level);
    return {Q(paths.SegmentMap), Q(paths.Waypoints), Q(paths.InfoMap), dir};
}

// Three sound files bring three prompts and no more. Message boxes are recorded in Seen as well,
// so a size of 3 also shows that no error box came up.
void TestLoadSequence::Load(const TLevelFiles &files)
{
    TModalDriver driver;
    driver.Choose(files.SegmentMap).Choose(files.Waypoints).Choose(files.InfoMap);
    frm->btnLoad->click();
    QVERIFY(driver.Done());
    QCOMPARE(driver.Seen.size(), 3);
}

void TestLoadSequence::initTestCase()
{
    QVERIFY(Dir.isValid());
    // The first argument is an exponent: 3, 4, 2 and 0 give 8, 16, 4 and 1 segments a side. The
    // accented directory name sends a non-ASCII path through the dialogs.
    Level8 = MixedLevel(3, 11);
    Files8 = Write(QStringLiteral("level 8 \u00e9t\u00e9"), Level8);
    Files16 = Write(QStringLiteral("level16"), MixedLevel(4, 12));
    Files4 = Write(QStringLiteral("level4"), MixedLevel(2, 13));
    Files1 = Write(QStringLiteral("level1"), MixedLevel(0, 14));
}

void TestLoadSequence::init()
{
    frm = new TfrmMain;
    frm->show();
}

void TestLoadSequence::cleanup()
{
    delete frm;
    frm = nullptr;
}

void TestLoadSequence::completeLoad()
{
    TModalDriver driver;
    driver.Choose(Files8.SegmentMap).Choose(Files8.Waypoints).Choose(Files8.InfoMap);
    frm->btnLoad->click();

    QCOMPARE(driver.Seen.size(), 3);
    const QStringList titles = {QStringLiteral("Open Infantry1Level0Map.raw"),
                                QStringLiteral("Open Infantry.raw"),
                                QStringLiteral("Open InfantryInfo.raw")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(driver.Seen[i].Kind, QStringLiteral("dialog"));
        QCOMPARE(driver.Seen[i].Title, titles[i]);
        QCOMPARE(driver.Seen[i].FileNameField, QString()); // a new window starts empty
    }

    for (TScrollBar *bar : {frm->ScrollBarX, frm->ScrollBarY}) {
        QVERIFY(bar->isEnabled());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 7);
    }
    // A load starts at the bottom left: Y stands at 7, the lower end of its bar, which is row 7 -
    // 7 = 0.
    QCOMPARE(frm->ScrollBarX->value(), 0);
    QCOMPARE(frm->ScrollBarY->value(), 7);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 0"));

    // At (0, 0) the column to the left and the row below are off the level, which makes five red
    // tiles; up, up-right and right have segments to draw.
    for (TImage *red :
         {frm->imgDownLeft, frm->imgLeft, frm->imgUpLeft, frm->imgDownRight, frm->imgDown})
        QVERIFY2(AllOf(red, RedPixel), qPrintable(red->objectName()));
    for (TImage *drawn : {frm->imgUp, frm->imgUpRight, frm->imgRight, frm->imgCurrent}) {
        QVERIFY(drawn->HasCanvas());
        QVERIFY2(!AllOf(drawn, RedPixel), qPrintable(drawn->objectName()));
    }
    // imgCurrent is segment (0, 0): its bottom-left pixel is cell (0, 0).
    const bool cell00 = Level8.Segments[0][0] & 1;
    // The canvas counts its rows from the top and the level from the bottom, so cell row 0 of 64
    // is pixel row 63. A set bit is white, a clear one black.
    QCOMPARE(frm->imgCurrent->Canvas().pixel(0, 63), cell00 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QVERIFY(!AllOf(frm->imgZoomUp, PurplePixel));
    QVERIFY(frm->imgInfo->HasCanvas());

    const std::array<QString, 12> texts = PanelTexts(Level8.Waypoints[0]);
    QCOMPARE(frm->Label1->text(), texts[0]);
    QCOMPARE(frm->Label9->text(), texts[8]);
    QCOMPARE(frm->Label12->text(), texts[11]);
}

void TestLoadSequence::cancelAtEachPrompt_data()
{
    QTest::addColumn<int>("prompt");
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
    QTest::newRow("third") << 2;
}

void TestLoadSequence::cancelAtEachPrompt()
{
    QFETCH(int, prompt);
    Load(Files8);
    const QImage before = frm->imgCurrent->Canvas().copy();

    TModalDriver driver;
    // Files of another level than the one on view, so that the picture would be likely to change
    // if anything of theirs were drawn.
    const QString files[] = {Files4.SegmentMap, Files4.Waypoints, Files4.InfoMap};
    for (int i = 0; i < prompt; ++i)
        driver.Choose(files[i]);
    driver.Cancel();
    frm->btnLoad->click();

    QCOMPARE(driver.Seen.size(), prompt + 1); // no prompt after the cancel, no box
    QCOMPARE(driver.Seen.last().Kind, QStringLiteral("dialog"));
    QVERIFY(!frm->ScrollBarX->isEnabled());
    QVERIFY(!frm->ScrollBarY->isEnabled());
    QCOMPARE(frm->imgCurrent->Canvas(), before); // the old picture stays, unnavigable
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 0"));
    // The old level is dropped even when the first prompt is cancelled. The later prompts are left
    // out because a new segment map has been read into the store by then.
    if (prompt == 0)
        QVERIFY(TfrmMain::Store().Segments.Empty());
}

void TestLoadSequence::failureAtEachPrompt_data()
{
    QTest::addColumn<QStringList>("choices");
    // The texts are the loaders' own with a full stop added, unless they end in an exclamation
    // mark.
    QTest::addColumn<QString>("text");

    // Each kind of file is cut by one byte into a copy of its own, since other tests still load
    // the whole ones.
    TBytes cut = SegmentMapFile(Level8);
    cut.pop_back();
    const QString cutSegments = Q(PutFile(Dir, QStringLiteral("cut-seg.raw"), cut));
    cut = WaypointFile(Level8);
    cut.pop_back();
    const QString cutWaypoints = Q(PutFile(Dir, QStringLiteral("cut-wp.raw"), cut));
    cut = InfoMapFile(Level8);
    cut.pop_back();
    const QString cutInfo = Q(PutFile(Dir, QStringLiteral("cut-info.raw"), cut));
    const QString zero = Q(PutFile(Dir, QStringLiteral("zero.raw"), MapHeader(26, 0)));

    const QString seg = Files8.SegmentMap, wp = Files8.Waypoints, info = Files8.InfoMap;
    QTest::newRow("info map at the first prompt")
        << QStringList{info} << "You loaded the Info map!";
    // The waypoint loader takes the first field as its count; in this segment map that is the
    // exponent 3, not the 8 segments a side.
    QTest::newRow("segment map again at the second prompt")
        << QStringList{seg, seg} << "Files don't match.";
    QTest::newRow("segment map at the third prompt")
        << QStringList{seg, wp, seg} << "You didn't load the Info map!";
    QTest::newRow("another level's info map at the third prompt")
        << QStringList{seg, wp, Files4.InfoMap} << "Files don't match.";
    QTest::newRow("another level's waypoints at the second prompt")
        << QStringList{seg, Files16.Waypoints} << "Files don't match.";
    QTest::newRow("segment map cut short") << QStringList{cutSegments} << "Error reading file.";
    QTest::newRow("waypoints cut short")
        << QStringList{seg, cutWaypoints} << "Error reading waypoint file.";
    QTest::newRow("info map cut short")
        << QStringList{seg, wp, cutInfo} << "Error reading info file.";
    QTest::newRow("level of no segments")
        << QStringList{zero}
        << QString::fromUtf8("This segment map describes a level of 0 \u00d7 0 segments: "
                             "there is nothing to view.");
}

void TestLoadSequence::failureAtEachPrompt()
{
    QFETCH(QStringList, choices);
    QFETCH(QString, text);
    Load(Files4);
    const QImage before = frm->imgZoom->Canvas().copy();

    {
        TModalDriver driver;
        for (const QString &choice : choices)
            driver.Choose(choice);
        // The error box needs its answer queued like the dialogs, or the click would not return.
        // The enclosing block ends this driver before Load below starts another.
        driver.CloseBox();
        frm->btnLoad->click();

        QCOMPARE(driver.Seen.size(), choices.size() + 1); // no prompt after the failure
        const TModalDriver::TSeen &box = driver.Seen.last();
        QCOMPARE(box.Kind, QStringLiteral("box"));
        QCOMPARE(box.Text, text);
        QCOMPARE(box.Title, QStringLiteral("tst_loadsequence"));
        QCOMPARE(box.Icon, QMessageBox::Critical);
    }
    QVERIFY(!frm->ScrollBarX->isEnabled());
    QVERIFY(!frm->ScrollBarY->isEnabled());
    QCOMPARE(frm->imgZoom->Canvas(), before);

    // The window carries on: the next load works.
    Load(Files8);
    QCOMPARE(frm->ScrollBarX->maximum(), 7);
}

void TestLoadSequence::fileNameRuleOnReload()
{
    Load(Files8);

    // The first prompt offers the last confirmed choice; cancelling keeps it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second pass shows that cancelling the first prompt has cleared neither the name nor
        // the directory. The name offered is the info map's, as the third prompt was the last one
        // confirmed.
        TModalDriver driver;
        driver.Cancel();
        frm->btnLoad->click();
        QCOMPARE(driver.Seen.size(), 1);
        QCOMPARE(driver.Seen[0].FileNameField, QStringLiteral("InfantryInfo.raw"));
        QCOMPARE(driver.Seen[0].Directory, QDir(Files8.Dir).absolutePath());
    }

    // The second and third start empty, even after the first was confirmed.
    TModalDriver driver;
    driver.Choose(Files4.SegmentMap).Choose(Files4.Waypoints).Cancel();
    frm->btnLoad->click();
    QCOMPARE(driver.Seen.size(), 3);
    QCOMPARE(driver.Seen[0].FileNameField, QStringLiteral("InfantryInfo.raw"));
    QCOMPARE(driver.Seen[1].FileNameField, QString());
    QCOMPARE(driver.Seen[2].FileNameField, QString());
    // The third prompt had cleared the name and was cancelled: the next load starts empty.
    QCOMPARE(frm->OpenDialog->FileName, QString());
}

void TestLoadSequence::fileClickedInTheListIsNotTakenAgain()
{
    // A file picked by clicking its row must not stay picked for the next prompt, whose
    // name field is empty: Open there would load the segment map as the waypoints.
    TModalDriver driver;
    driver.ChooseRow(Files8.SegmentMap).Cancel();
    frm->btnLoad->click();
    QCOMPARE(driver.Seen.size(), 2);
    QCOMPARE(driver.Seen[1].Title, QStringLiteral("Open Infantry.raw"));
    QCOMPARE(driver.Seen[1].FileNameField, QString());
    // An empty name field does not prove that no row is selected, so the list's selection is
    // checked by itself.
    QVERIFY2(!driver.Seen[1].Selected.contains(Files8.SegmentMap),
             qPrintable(driver.Seen[1].Selected.join(QLatin1Char('|'))));
}

void TestLoadSequence::reloadSmallerAfterNavigatingLarger()
{
    Load(Files16);
    frm->ScrollBarX->setValue(15);
    frm->ScrollBarY->setValue(0); // the top row
    QCOMPARE(frm->txtXY->text(), QStringLiteral("15, 15"));

    // Setting the new ranges clamps both bars; no position outside 4 × 4 may be drawn.
    QStringList shown;
    // Connected after the moves above, so that only the reload is recorded. Narrowing the range
    // from 15 to 3 would by itself make Qt clamp the value and signal a stop at column 3; the
    // reload must reach (0, 0) without one.
    connect(frm->ScrollBarX, &QScrollBar::valueChanged, this, [&] { shown << frm->txtXY->text(); });
    Load(Files4);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('|'))));
    QCOMPARE(frm->ScrollBarX->maximum(), 3);
    QCOMPARE(frm->ScrollBarY->maximum(), 3);
    QCOMPARE(frm->ScrollBarX->value(), 0);
    QCOMPARE(frm->ScrollBarY->value(), 3);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 0"));
    QVERIFY(!AllOf(frm->imgUpRight, RedPixel));
}

void TestLoadSequence::oneSegmentLevel()
{
    Load(Files1);
    // One segment gives the range 0 to 0; the bars are enabled all the same, with nowhere to go.
    QCOMPARE(frm->ScrollBarX->maximum(), 0);
    QCOMPARE(frm->ScrollBarY->maximum(), 0);
    QVERIFY(frm->ScrollBarX->isEnabled());
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 0"));
    for (TImage *tile : {frm->imgDownLeft, frm->imgLeft, frm->imgUpLeft, frm->imgUp,
                         frm->imgUpRight, frm->imgRight, frm->imgDownRight, frm->imgDown})
        QVERIFY2(AllOf(tile, RedPixel), qPrintable(tile->objectName()));
    QVERIFY(AllOf(frm->imgZoomUp, PurplePixel));
    QVERIFY(AllOf(frm->imgZoomRight, PurplePixel));
    QVERIFY(!AllOf(frm->imgZoom, PurplePixel));
}

void TestLoadSequence::navigation()
{
    Load(Files8);
    // A marker pixel shows whether a request redrew the views.
    auto mark = [this] { frm->imgCurrent->Canvas().setPixel(0, 0, qRgb(1, 2, 3)); };
    // The colour set by mark goes when imgCurrent is drawn again, so finding it still there means
    // no redraw.
    auto redrawn = [this] { return frm->imgCurrent->Picture().pixel(0, 0) != qRgb(1, 2, 3); };

    // Lowering the bar's value goes up in the level: 7 becomes 6, and the row is 7 - 6 = 1.
    frm->ScrollBarY->triggerAction(QAbstractSlider::SliderSingleStepSub); // one step up
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 1"));

    // A click in the track above the thumb pages four rows up.
    frm->ScrollBarY->setValue(7);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 0"));
    // The thumb sits at the bottom, so a point 30 pixels from the top is in the free track above
    // it. A page is 4: the bar goes from 7 to 3, and the row is 7 - 3 = 4.
    QTest::mouseClick(frm->ScrollBarY, Qt::LeftButton, {}, QPoint(8, 30));
    QCOMPARE(frm->ScrollBarY->value(), 3);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("0, 4"));

    // Requests that leave the position where it is draw nothing.
    mark();
    // X is already 0 and Y already 3, and a Qt slider signals valueChanged only when its value
    // does change.
    frm->ScrollBarX->triggerAction(QAbstractSlider::SliderSingleStepSub);
    frm->ScrollBarX->triggerAction(QAbstractSlider::SliderToMinimum);
    frm->ScrollBarY->setValue(3);
    QVERIFY(!redrawn());

    // Dragging: every new position is drawn, in turn.
    QStringList shown;
    connect(frm->ScrollBarX, &QScrollBar::valueChanged, this, [&] { shown << frm->txtXY->text(); });
    // Position 2 is asked for twice and the second time changes nothing, so four requests leave
    // three entries.
    frm->ScrollBarX->setSliderDown(true);
    for (int position : {1, 2, 2, 5})
        frm->ScrollBarX->setSliderPosition(position);
    frm->ScrollBarX->setSliderDown(false);
    QCOMPARE(shown,
             (QStringList{QStringLiteral("1, 4"), QStringLiteral("2, 4"), QStringLiteral("5, 4")}));

    frm->ScrollBarY->triggerAction(QAbstractSlider::SliderToMinimum); // top end: top row
    QCOMPARE(frm->txtXY->text(), QStringLiteral("5, 7"));
    QVERIFY(AllOf(frm->imgUp, RedPixel));
    QVERIFY(AllOf(frm->imgZoomUp, PurplePixel));
    // Row 7, column 5 is record 7 * 8 + 5 = 61, and Label5 shows the fifth of its texts.
    QCOMPARE(frm->Label5->text(), PanelTexts(Level8.Waypoints[7 * 8 + 5])[4]);
}

void TestLoadSequence::keyboardOnFocusedBars()
{
    Load(Files8);
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    frm->ScrollBarX->setFocus();
    QTRY_VERIFY(frm->ScrollBarX->hasFocus());
    QTest::keyClick(frm->windowHandle(),
                    Qt::Key_Right); // through the window to the bar with the focus
    QCOMPARE(frm->txtXY->text(), QStringLiteral("1, 0"));
    QTest::keyClick(frm->windowHandle(), Qt::Key_End);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("7, 0"));

    // Keys go to the window, not to a bar, so the ones after this reach ScrollBarY only if Tab has
    // moved the focus there.
    QTest::keyClick(frm->windowHandle(), Qt::Key_Tab);
    QTRY_VERIFY(frm->ScrollBarY->hasFocus());
    QTest::keyClick(frm->windowHandle(), Qt::Key_Up);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("7, 1"));
    // The vertical bar stood at 6 after Up; a page takes it to 2, which is row 7 - 2 = 5, and Home
    // then takes it to 0, the top row.
    QTest::keyClick(frm->windowHandle(), Qt::Key_PageUp);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("7, 5"));
    QTest::keyClick(frm->windowHandle(), Qt::Key_Home);
    QCOMPARE(frm->txtXY->text(), QStringLiteral("7, 7"));
}

CORVANE_APP_TEST_MAIN(TestLoadSequence)
#include "tst_loadsequence.moc"
