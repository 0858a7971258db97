#include "AppTestMain.h"
#include "Controls.h"
#include "FindWindow.h"
#include "Main.h"
#include "MapCanvas.h"
#include "Overview.h"
#include "TestSupport.h"
#include "UserKeys.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

/*
 * The Find window (Ctrl+F) on a level whose figures are known by construction: its count,
 * its table, a query that does not read, F3 and Shift+F3 round the ends, the map's marks,
 * and the matches following a reload.
 */
class TestFindWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsTheMatches();
    void saysWhatIsWrongWithAQuery();
    void stepsThroughTheMatchesRoundTheEnds();
    void theMapMarksTheMatches();
    void theMatchesFollowAReload();
    void theWindowsKeys_data();
    void theWindowsKeys();
    void theTableShowsItsRowAndCopiesIt();

private:
    TfrmFind *Enter(const QString &query);
    QStringList Rows() const;
    QString At() const;

    QTemporaryDir Dir;
    TLevelPaths Paths;
    TfrmMain *frm = nullptr;
};

void TestFindWindow::initTestCase()
{
    QVERIFY(Dir.isValid());
    Paths = WriteLevel(QFile::encodeName(Dir.path()).toStdString(), CountedLevel());
}

void TestFindWindow::init()
{
    frm = new TfrmMain;
    frm->show();
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    frm->OpenLevel(Paths);
    QVERIFY(frm->CurrentSegment().has_value());
}

void TestFindWindow::cleanup()
{
    delete frm;
    frm = nullptr;
}

TfrmFind *TestFindWindow::Enter(const QString &query)
{
    if (!frm->frmFind) { // Ctrl+F opens it, from the main window
        frm->activateWindow();
        if (!QTest::qWaitForWindowActive(frm))
            return nullptr;
        QTest::keyClick(frm, Qt::Key_F, Qt::ControlModifier);
    }
    TfrmFind *find = frm->frmFind;
    if (!find || !ActivateWindow(find))
        return nullptr;
    // Typed where the focus is, over what the box held, as a person does.
    if (!PressKey(Qt::Key_A, Qt::ControlModifier) || !PressKey(Qt::Key_Backspace)
        || !TypeText(query) || !PressKey(Qt::Key_Return))
        return nullptr;
    return find;
}

QStringList TestFindWindow::Rows() const
{
    QStringList rows;
    const QAbstractItemModel *model = frm->frmFind->Table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QLatin1Char(' '));
    }
    return rows;
}

QString TestFindWindow::At() const
{
    const std::optional<TSegmentPos> at = frm->CurrentSegment();
    return at ? QStringLiteral("%1,%2").arg(at->X).arg(at->Y) : QString();
}

void TestFindWindow::listsTheMatches()
{
    // Segments 14 and 15 of the level, (2, 3) and (3, 3): u1 is i, r2 is 7 throughout.
    TfrmFind *find = Enter(QStringLiteral("u1 >= 14 and r2 = 7 and x > 0"));
    QVERIFY(find);
    QVERIFY(QTest::qWaitForWindowExposed(find));
    QCOMPARE(find->windowTitle(), QStringLiteral("Find"));
    QCOMPARE(find->Count->text(), QStringLiteral("2 of 16 segments match"));
    const QAbstractItemModel *model = find->Table->model();
    QStringList header;
    for (int column = 0; column < model->columnCount(); ++column)
        header << model->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(header, (QStringList{"X", "Y", "u1", "r2"}));
    QCOMPARE(Rows(), (QStringList{"2 3 14 7", "3 3 15 7"}));
    // The query is kept to pick from, the latest first.
    Enter(QStringLiteral("set = 4096"));
    QCOMPARE(Rows(), (QStringList{"3 3 4,096"}));
    QCOMPARE(find->Query->count(), 2);
    QCOMPARE(find->Query->itemText(0), QStringLiteral("set = 4096"));
    // A click, or Return on a row, shows its segment.
    Enter(QStringLiteral("wp1 = 1 and y = 0"));
    QCOMPARE(Rows(), (QStringList{"1 0 1", "3 0 1"}));
    find->Table->setCurrentIndex(model->index(1, 0));
    QTest::keyClick(find->Table, Qt::Key_Return);
    QCOMPARE(At(), QStringLiteral("3,0"));
    QTest::mouseClick(find->Table->viewport(), Qt::LeftButton, {},
                      find->Table->visualRect(model->index(0, 1)).center());
    QCOMPARE(At(), QStringLiteral("1,0"));
}

void TestFindWindow::saysWhatIsWrongWithAQuery()
{
    TfrmFind *find = Enter(QStringLiteral("set > 0"));
    QVERIFY(find);
    QCOMPARE(Rows().size(), 15);
    Enter(QStringLiteral("set >"));
    QCOMPARE(find->Count->text(), QStringLiteral("at 6: expected a number after \">\""));
    // A slip of the keys costs nothing: the last matches stay, for the table and F3, until
    // a query that reads replaces them.
    QCOMPARE(Rows().size(), 15);
    QCOMPARE(frm->LevelFinding().Matches().size(), std::size_t(15));
    Enter(QString()); // no query: nothing found, nothing for F3 to step to
    QVERIFY(Rows().isEmpty());
    QVERIFY(frm->LevelFinding().Matches().empty());
}

void TestFindWindow::stepsThroughTheMatchesRoundTheEnds()
{
    // (1, 2), (3, 1) and (0, 0) in reading order.
    TfrmFind *find = Enter(QStringLiteral("x = 1 and y = 2 or x = 3 and y = 1 or set = 0"));
    QVERIFY(find);
    frm->MoveTo(2, 1);
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    const struct {
        Qt::KeyboardModifiers Modifiers;
        const char *To;
    } steps[] = {{{}, "3,1"},
                 {{}, "0,0"},
                 {{}, "1,2"}, // round the end
                 {Qt::ShiftModifier, "0,0"}, // round the start
                 {Qt::ShiftModifier, "3,1"}};
    for (const auto &step : steps) {
        QTest::keyClick(frm, Qt::Key_F3, step.Modifiers);
        QCOMPARE(At(), QString::fromLatin1(step.To));
    }
    // From a control of the window, too.
    frm->ScrollBarX->setFocus();
    QTest::keyClick(frm->ScrollBarX, Qt::Key_F3);
    QCOMPARE(At(), QStringLiteral("0,0"));
}

void TestFindWindow::theMapMarksTheMatches()
{
    // Found before the map is opened: it opens with the marks.
    QVERIFY(Enter(QStringLiteral("wp2 = 1 and x = 2 and y >= 2")));
    frm->ToggleOverview();
    QVERIFY(QTest::qWaitForWindowExposed(frm->frmOverview));
    TMapCanvas *canvas = frm->frmOverview->Canvas;
    QVERIFY(canvas->Layers().Found);
    const std::vector<TSegmentPos> marked = *canvas->Layers().Found;
    QCOMPARE(marked, (std::vector<TSegmentPos>{{2, 3}, {2, 2}}));
    // What is drawn is the drawing's picture with those marks: violet where a segment's
    // outline is, nowhere else.
    const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int marks = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            marks += TPixel(shown.pixel(x, y)) == Views::FoundMark;
    QVERIFY(marks > 0);
    QVERIFY(Enter(QStringLiteral("set >")));
    QVERIFY(canvas->Layers().Found); // kept through a query that does not read
    QCOMPARE(*canvas->Layers().Found, marked);
    QVERIFY(Enter(QString()));
    QCOMPARE(canvas->Layers().Found, nullptr);
}

void TestFindWindow::theMatchesFollowAReload()
{
    TfrmFind *find = Enter(QStringLiteral("set = 4096"));
    QVERIFY(find);
    QCOMPARE(Rows(), (QStringList{"3 3 4,096"}));
    // The level on disk gets a second full segment, (0, 0); the reload finds it.
    TLevel level = CountedLevel();
    level.Segments[0].fill(0xFF);
    WriteLevel(QFile::encodeName(Dir.path()).toStdString(), level);
    frm->ReloadLevel();
    QCOMPARE(Rows(), (QStringList{"3 3 4,096", "0 0 4,096"}));
    QCOMPARE(find->Count->text(), QStringLiteral("2 of 16 segments match"));
    // changed counts from the level as it was opened.
    Enter(QStringLiteral("changed = 1"));
    QCOMPARE(Rows(), (QStringList{"0 0 1"}));
    WriteLevel(QFile::encodeName(Dir.path()).toStdString(), CountedLevel());
}

void TestFindWindow::theWindowsKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

/* The Find window as it is used: Ctrl+F, a query typed and Return (or keypad Enter) finds,
 * F3 steps, every column is in sight beside the scroll bar, and Escape closes it. */
void TestFindWindow::theWindowsKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QVERIFY(ActivateWindow(frm));
    QVERIFY(PressKey(Qt::Key_F, Qt::ControlModifier));
    TfrmFind *find = frm->frmFind;
    QVERIFY(find);
    QVERIFY(ActivateWindow(find));
    QVERIFY(TypeText(QStringLiteral("u1 >= 0 and r2 = 7")));
    QVERIFY(PressKey(key, Qt::KeyboardModifiers(modifiers)));
    QCOMPARE(Rows().size(), 16);
    QCOMPARE(find->Count->text(), QString::fromStdString(frm->LevelFinding().CountText()));
    QCOMPARE(find->Query->itemText(0), QStringLiteral("u1 >= 0 and r2 = 7"));

    // At the window's first width, the fourth column ends inside the table's view, beside
    // the vertical bar sixteen rows bring.
    QVERIFY(QTest::qWaitForWindowExposed(find));
    QTRY_VERIFY(find->Table->verticalScrollBar()->isVisible());
    const QHeaderView *header = find->Table->horizontalHeader();
    QCOMPARE(header->count(), 4);
    QVERIFY2(header->sectionViewportPosition(3) + header->sectionSize(3)
                 <= find->Table->viewport()->width(),
             qPrintable(QStringLiteral("%1 + %2 > %3")
                            .arg(header->sectionViewportPosition(3))
                            .arg(header->sectionSize(3))
                            .arg(find->Table->viewport()->width())));

    // F3 from the query box: the first match after (0, 0) in reading order, the top row first.
    QVERIFY(PressKey(Qt::Key_F3));
    const std::optional<TSegmentPos> next = frm->LevelFinding().Next({0, 0}, true);
    QVERIFY(next);
    QCOMPARE(At(), QStringLiteral("%1,%2").arg(next->X).arg(next->Y));

    QVERIFY(PressKey(Qt::Key_Escape));
    QVERIFY(!find->isVisible());
}

/* Tab into the table shows the row Return would pick; Ctrl+C there copies the rows selected,
 * not the segment on view, which the program's Copy takes elsewhere. */
void TestFindWindow::theTableShowsItsRowAndCopiesIt()
{
    TfrmFind *find = Enter(QStringLiteral("u1 >= 13"));
    QVERIFY(find);
    QCOMPARE(Rows(), (QStringList{"1 3 13", "2 3 14", "3 3 15"}));
    for (int tab = 0; tab < 4 && QApplication::focusWidget() != find->Table; ++tab)
        QVERIFY(PressKey(Qt::Key_Tab));
    QCOMPARE(QApplication::focusWidget(), find->Table);
    QTRY_VERIFY(find->Table->selectionModel()->isRowSelected(0, {}));
    QVERIFY(PressKey(Qt::Key_Down, Qt::ShiftModifier));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(PressKey(Qt::Key_C, Qt::ControlModifier));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1\t3\t13\n2\t3\t14\n"));
    QVERIFY(PressKey(Qt::Key_Return));
    QCOMPARE(At(), QStringLiteral("2,3"));
}

CORVANE_APP_TEST_MAIN(TestFindWindow)
#include "tst_findwindow.moc"
