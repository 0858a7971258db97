#include "Actions.h"
#include "AppTestMain.h"
#include "Changes.h"
#include "ChangesWindow.h"
#include "Controls.h"
#include "FindWindow.h"
#include "Image.h"
#include "KeysWindow.h"
#include "Main.h"
#include "ModalDriver.h"
#include "Overview.h"
#include "ReachWindow.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTableWidget>

#include <functional>

/*
 * What the window can do, findable from it: one table of actions makes the shortcuts, the
 * context menu and the Keys window, and the README and the manual page list the same keys;
 * a greyed item is one whose key would do nothing.
 */
class TestActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void shortcutsMenuAndKeysWindowAgree();
    void readmeAndManualPageListTheTable();
    void itemsAreEnabledExactlyWhenTheirKeysDoSomething_data();
    void itemsAreEnabledExactlyWhenTheirKeysDoSomething();
    void checkedItemsFollowTheirState();
    void rightClickOpensTheMenuButNotOnTheBars();
    void keyboardOpensTheMenuAtTheFocus_data();
    void keyboardOpensTheMenuAtTheFocus();
    void keysWindowOpensWithF1AndClosesWithEscape();
    void aboutNamesVersionLicenceQtAndReadme();

private:
    enum TState { BeforeALoad, AfterCancelledLoad, LevelOnView, LevelChanged };
    /* A window shown and active, in state, its level in a folder of its own. */
    TfrmMain *Window(TState state);

    QTemporaryDir Dir;
    TLevel Level;
    int Folders = 0;
    std::vector<TfrmMain *> Windows;
};

namespace {

/* Everything an action can change that a person would see. */
struct TSnapshot {
    std::optional<TSegmentPos> At;
    bool Shown = false;
    bool Overview = false;
    bool ChangesWindow = false;
    bool KeysWindow = false;
    bool FindWindow = false;
    bool ReachWindow = false;
    QString Clipboard;
    int Loads = 0;
    QStringList Modals;
    bool operator==(const TSnapshot &) const = default;
};

TSnapshot Snap(TfrmMain *frm, const QSignalSpy &loads, const TModalDriver &driver)
{
    TSnapshot snapshot;
    snapshot.At = frm->CurrentSegment();
    snapshot.Shown = frm->LevelChanges().Shown;
    snapshot.Overview = frm->frmOverview && frm->frmOverview->isVisible();
    snapshot.ChangesWindow = frm->frmChanges && frm->frmChanges->isVisible();
    snapshot.KeysWindow = frm->frmKeys && frm->frmKeys->isVisible();
    snapshot.FindWindow = frm->frmFind && frm->frmFind->isVisible();
    snapshot.ReachWindow = frm->frmReach && frm->frmReach->isVisible();
    snapshot.Clipboard = QGuiApplication::clipboard()->text();
    snapshot.Loads = int(loads.count());
    for (const TModalDriver::TSeen &seen : driver.Seen)
        snapshot.Modals.append(seen.Title);
    return snapshot;
}

QString MenuText(const QAction *item)
{
    return item->text().section(QLatin1Char('\t'), 0, 0);
}

QAction *MenuItem(QMenu &menu, const char *text)
{
    for (QAction *item : menu.actions())
        if (!item->isSeparator() && MenuText(item) == QString::fromUtf8(text))
            return item;
    return nullptr;
}

QStringList SourceLines(const char *name)
{
    QFile file(QStringLiteral(CORVANE_SOURCE_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

/* The table's rows as every list of keys shows them: the keys, then what they do. */
QList<QPair<QString, QString>> TableRows()
{
    QList<QPair<QString, QString>> rows;
    for (const TAction &action : WindowActions())
        if (action.Keys)
            rows.append({QString::fromUtf8(action.Keys), QString::fromUtf8(action.Words)});
    return rows;
}

/* The rows of the README's two-column table under header; none where it is not there or a
 * row has not two cells. */
QList<QPair<QString, QString>> ReadmeTable(const QStringList &readme, const QString &header)
{
    QList<QPair<QString, QString>> rows;
    const qsizetype at = readme.indexOf(header);
    if (at < 0)
        return rows;
    for (qsizetype i = at + 2; i < readme.size() && readme[i].startsWith(QLatin1Char('|')); ++i) {
        const QStringList cells =
            readme[i].mid(2, readme[i].size() - 4).split(QStringLiteral(" | "));
        if (cells.size() != 2)
            return {};
        rows.append({cells[0], cells[1]});
    }
    return rows;
}

/* The map window's keys as the Keys window and the README list them. */
QList<QPair<QString, QString>> MapRows()
{
    QList<QPair<QString, QString>> rows;
    for (const TMapKeyEntry &key : MapKeyTable())
        rows.append({QString::fromUtf8(key.Keys), QString::fromUtf8(key.Words)});
    return rows;
}

/* Runs body while a popup is expected to open, and hands the popup to look before closing
 * it; none where none opened. */
void WithPopup(const std::function<void()> &body, const std::function<void(QWidget *)> &look)
{
    bool looked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            poll.stop();
            look(popup);
            looked = true;
            popup->close();
        }
    });
    poll.start(5);
    body();
    QTRY_VERIFY_WITH_TIMEOUT(looked, 5000);
}

} // namespace

void TestActions::initTestCase()
{
    QVERIFY(Dir.isValid());
    Level = MixedLevel(2, 31); // 4 × 4
    NormaliseLevel(Level);
}

void TestActions::cleanup()
{
    for (TfrmMain *frm : Windows)
        delete frm;
    Windows.clear();
}

TfrmMain *TestActions::Window(TState state)
{
    auto *frm = new TfrmMain;
    Windows.push_back(frm);
    frm->show();
    frm->activateWindow(); // the keys are the window's: it must be the active one
    if (!QTest::qWaitForWindowActive(frm))
        return nullptr;
    if (state == BeforeALoad)
        return frm;
    const QString folder = Dir.filePath(QString::number(++Folders));
    QDir().mkpath(folder);
    const std::string path = QFile::encodeName(folder).toStdString();
    const TLevelPaths paths = WriteLevel(path, Level);
    frm->OpenLevel(paths);
    if (state == AfterCancelledLoad) {
        TModalDriver driver;
        driver.Cancel();
        frm->btnLoadClick();
    } else if (state == LevelChanged) { // a cell set in segment (2, 3) since it was opened
        TLevel edited = Level;
        edited.SegmentTags[3 * 4 + 2] = 2;
        edited.Segments[3 * 4 + 2][100] ^= 0x10;
        WriteFile(paths.SegmentMap, SegmentMapFile(edited));
        frm->ReloadLevel();
    }
    // Again, after the prompt: the offscreen platform leaves a hidden dialog active.
    frm->activateWindow();
    return QTest::qWaitFor([frm] { return QApplication::activeWindow() == frm; }) ? frm : nullptr;
}

void TestActions::shortcutsMenuAndKeysWindowAgree()
{
    TfrmMain *frm = Window(BeforeALoad);
    QVERIFY(frm);

    // Every shortcut of the window is one the table names, once; and every one it names is there.
    QList<QKeySequence> fromTable, onWindow;
    for (const TAction &action : WindowActions())
        fromTable += ActionShortcuts(action);
    for (const QShortcut *shortcut : frm->findChildren<QShortcut *>())
        onWindow += shortcut->keys();
    auto sorted = [](QList<QKeySequence> keys) {
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    QCOMPARE(sorted(onWindow), sorted(fromTable));
    const QList<QKeySequence> ordered = sorted(onWindow);
    QVERIFY(std::adjacent_find(ordered.begin(), ordered.end()) == ordered.end());
    for (const QKeySequence &key : fromTable)
        QVERIFY2(!key.isEmpty() && key.count() == 1, qPrintable(key.toString()));

    // The menu: an item for each action that has one, in the table's order, its keys beside
    // it, a line where the group changes.
    QMenu menu;
    FillActionMenu(menu, *frm);
    QStringList items, expected;
    int group = -1;
    for (const TAction &action : WindowActions()) {
        if (!action.MenuText)
            continue;
        if (group != -1 && group != action.Group)
            expected.append(QStringLiteral("----"));
        group = action.Group;
        expected.append(
            QString::fromUtf8(action.MenuText)
            + (action.Keys ? QLatin1Char('\t') + QString::fromUtf8(action.Keys) : QString()));
    }
    for (const QAction *item : menu.actions())
        items.append(item->isSeparator() ? QStringLiteral("----") : item->text());
    QCOMPARE(items, expected);
    QCOMPARE(items.first(), QStringLiteral("Load maps\u2026"));
    QCOMPARE(items.last(), QStringLiteral("About Corvane"));

    // The Keys window: a row for every action that has keys, as the table words it.
    TfrmKeys keys;
    QList<QPair<QString, QString>> rows;
    for (int row = 0; row < keys.Table->rowCount(); ++row)
        rows.append({keys.Table->item(row, 0)->text(), keys.Table->item(row, 1)->text()});
    QCOMPARE(rows, TableRows());
    // Under them, the map window's own keys, as its table words them.
    QList<QPair<QString, QString>> mapRows;
    for (int row = 0; row < keys.MapTable->rowCount(); ++row)
        mapRows.append({keys.MapTable->item(row, 0)->text(), keys.MapTable->item(row, 1)->text()});
    QCOMPARE(mapRows, MapRows());
    // The scroll bars' own keys and every shortcut are among them.
    for (const char *key : {"Page Up, Page Down", "Home, End", "Tab, Shift+Tab", "F1", "Ctrl+L"})
        QVERIFY2(std::any_of(rows.begin(), rows.end(),
                             [&](const auto &r) { return r.first == QLatin1String(key); }),
                 key);
}

void TestActions::readmeAndManualPageListTheTable()
{
    // The README's table of keys under "Finding one's way", and of the map window's keys.
    const QStringList readme = SourceLines("README.md");
    QVERIFY(!readme.isEmpty());
    QCOMPARE(ReadmeTable(readme, QStringLiteral("| key | what it does |")), TableRows());
    QCOMPARE(ReadmeTable(readme, QStringLiteral("| in the map window | what it does |")),
             MapRows());

    // The manual page's KEYS: .TP, the keys in bold, then what they do, up to the paragraph.
    const QStringList page = SourceLines("data/Corvane.1");
    const qsizetype keys = page.indexOf(QStringLiteral(".SH KEYS"));
    QVERIFY(keys >= 0);
    QList<QPair<QString, QString>> pageRows;
    for (qsizetype i = keys + 1; i < page.size() && page[i] == QStringLiteral(".TP"); i += 3) {
        QVERIFY(i + 2 < page.size() && page[i + 1].startsWith(QStringLiteral(".B ")));
        pageRows.append({page[i + 1].mid(3), page[i + 2]});
    }
    QCOMPARE(pageRows, TableRows());
}

void TestActions::itemsAreEnabledExactlyWhenTheirKeysDoSomething_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("enabled");

    const struct {
        const char *Name;
        TState State;
        QStringList Enabled;
    } states[] = {
        {"before a load",
         BeforeALoad,
         {QStringLiteral("Load maps\u2026"), QStringLiteral("Overview"),
          QStringLiteral("Find\u2026"), QStringLiteral("Changes\u2026"),
          QStringLiteral("Reach\u2026"), QStringLiteral("Keys"), QStringLiteral("About Corvane")}},
        {"after a cancelled Load maps",
         AfterCancelledLoad,
         {QStringLiteral("Load maps\u2026"), QStringLiteral("Reload"), QStringLiteral("Overview"),
          QStringLiteral("Find\u2026"), QStringLiteral("Changes\u2026"),
          QStringLiteral("Reach\u2026"), QStringLiteral("Keys"), QStringLiteral("About Corvane")}},
        {"a level on view", LevelOnView, {}},
        {"a level changed since it was opened", LevelChanged, {}},
    };
    const std::span<const TAction> actions = WindowActions();
    for (const auto &state : states)
        for (std::size_t i = 0; i < actions.size(); ++i) {
            if (!actions[i].MenuText)
                continue;
            const QString text = QString::fromUtf8(actions[i].MenuText);
            bool enabled = state.Enabled.isEmpty() || state.Enabled.contains(text);
            if (state.State == LevelOnView && text.endsWith(QStringLiteral(" change")))
                enabled = false; // nothing has changed: nothing to step to
            if (text.endsWith(QStringLiteral(" match")))
                enabled = false; // no query: nothing to step to
            QTest::addRow("%s: %s", state.Name, actions[i].MenuText)
                << int(state.State) << int(i) << enabled;
        }
}

/* The item's state says what its key does: greyed exactly where the key changes nothing,
 * and the item, chosen, does what the key does. */
void TestActions::itemsAreEnabledExactlyWhenTheirKeysDoSomething()
{
    QFETCH(int, state);
    QFETCH(int, action);
    QFETCH(bool, enabled);
    const TAction &entry = WindowActions()[std::size_t(action)];

    auto run = [&](bool fromMenu, bool *itemEnabled) {
        TfrmMain *frm = Window(TState(state));
        if (!frm)
            return TSnapshot{};
        QSignalSpy loads(frm, &TfrmMain::LevelLoaded);
        TModalDriver driver; // writes down and closes any dialog or box that opens
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QMenu menu;
        FillActionMenu(menu, *frm);
        QAction *item = MenuItem(menu, entry.MenuText);
        *itemEnabled = item && item->isEnabled();
        const TSnapshot before = Snap(frm, loads, driver);
        if (fromMenu && item)
            item->trigger(); // as choosing it does, whatever its state
        else if (!fromMenu && entry.Reach == TAction::Shortcut) {
            QTest::keySequence(frm, ActionShortcuts(entry).first());
        } else if (!fromMenu && entry.Run == nullptr)
            return before;
        else if (!fromMenu && frm->btnLoad->text() == MenuText(item).chopped(1))
            QTest::mouseClick(frm->btnLoad, Qt::LeftButton); // the button it stands for
        else if (!fromMenu) // no key and no control: what choosing it runs
            entry.Run(*frm);
        QTest::qWait(30); // a dialog the driver answers, a window that shows
        TSnapshot after = Snap(frm, loads, driver);
        after.Clipboard = after.Clipboard == before.Clipboard ? QString() : after.Clipboard;
        TSnapshot unchanged = before;
        unchanged.Clipboard.clear();
        return after == unchanged ? TSnapshot{} : after;
    };
    bool itemEnabled = false, unused = false;
    const TSnapshot byKey = run(false, &itemEnabled);
    const TSnapshot byMenu = run(true, &unused);
    QCOMPARE(itemEnabled, enabled);
    QCOMPARE(byKey != TSnapshot{}, enabled);
    QVERIFY2(byMenu == byKey, "choosing the item does what its key does");
}

void TestActions::checkedItemsFollowTheirState()
{
    TfrmMain *frm = Window(LevelChanged);
    QVERIFY(frm);
    auto checked = [frm](const char *text) {
        QMenu menu;
        FillActionMenu(menu, *frm);
        const QAction *item = MenuItem(menu, text);
        return item && item->isCheckable() && item->isChecked();
    };
    QVERIFY(!checked("Overview"));
    QVERIFY(!checked("Show changes"));
    QTest::keySequence(frm, QKeySequence(Qt::CTRL | Qt::Key_M));
    QVERIFY(checked("Overview"));
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    QTest::keySequence(frm, QKeySequence(Qt::CTRL | Qt::Key_D));
    QVERIFY(checked("Show changes"));
    QTest::keySequence(frm, QKeySequence(Qt::CTRL | Qt::Key_D));
    QVERIFY(!checked("Show changes"));
}

void TestActions::rightClickOpensTheMenuButNotOnTheBars()
{
    TfrmMain *frm = Window(LevelOnView);
    QVERIFY(frm);
    auto rightClick = [](QWidget *target) {
        const QPoint at = target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
    };
    for (QWidget *target : std::initializer_list<QWidget *>{frm, frm->imgZoom, frm->Label18,
                                                            frm->txtXY, frm->btnLoad}) {
        QString opened;
        WithPopup([&] { rightClick(target); },
                  [&](QWidget *popup) { opened = popup->objectName(); });
        QCOMPARE(opened, QStringLiteral("ActionMenu"));
    }
    for (QScrollBar *bar : std::initializer_list<QScrollBar *>{frm->ScrollBarX, frm->ScrollBarY}) {
        QString opened = QStringLiteral("none");
        WithPopup([&] { rightClick(bar); }, [&](QWidget *popup) { opened = popup->objectName(); });
        QVERIFY2(opened != QStringLiteral("ActionMenu"), "a bar keeps its own menu");
    }
}

void TestActions::keyboardOpensTheMenuAtTheFocus_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("Menu") << QKeySequence(Qt::Key_Menu);
    QTest::newRow("Shift+F10") << QKeySequence(Qt::SHIFT | Qt::Key_F10);
}

void TestActions::keyboardOpensTheMenuAtTheFocus()
{
    QFETCH(QKeySequence, key);
    TfrmMain *frm = Window(LevelOnView);
    QVERIFY(frm);
    for (QWidget *focus : std::initializer_list<QWidget *>{frm->btnLoad, frm->ScrollBarY}) {
        // A popup closed a moment ago may leave no window active, and then no focus at all.
        frm->activateWindow();
        QTRY_VERIFY(frm->isActiveWindow());
        focus->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        QString opened;
        QRect where, screen;
        WithPopup([&] { QTest::keySequence(frm, key); },
                  [&](QWidget *popup) {
                      opened = popup->objectName();
                      where = popup->geometry();
                      screen = popup->screen()->availableGeometry();
                  });
        QCOMPARE(opened, QStringLiteral("ActionMenu"));
        // Its corner at the control's middle, unless the screen's bottom lifts it.
        const QPoint centre = focus->mapToGlobal(focus->rect().center());
        QCOMPARE(where.left(), centre.x());
        if (centre.y() + where.height() <= screen.bottom() + 1)
            QCOMPARE(where.top(), centre.y());
        else
            QVERIFY(where.bottom() == screen.bottom() && where.contains(centre));
    }
}

void TestActions::keysWindowOpensWithF1AndClosesWithEscape()
{
    TfrmMain *frm = Window(BeforeALoad);
    QVERIFY(frm);
    QTest::keyClick(frm, Qt::Key_F1);
    QVERIFY(frm->frmKeys);
    QTRY_VERIFY(frm->frmKeys->isVisible());
    QCOMPARE(frm->frmKeys->windowTitle(), QStringLiteral("Keys"));
    QCOMPARE(frm->frmKeys->Table->rowCount(), int(TableRows().size()));
    frm->frmKeys->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm->frmKeys));
    QTest::keyClick(frm->frmKeys, Qt::Key_Escape);
    QTRY_VERIFY(!frm->frmKeys->isVisible());
}

void TestActions::aboutNamesVersionLicenceQtAndReadme()
{
    const QString text = AboutText();
    QVERIFY(text.startsWith(QStringLiteral("Corvane 1.0\n")));
    QVERIFY(text.contains(QStringLiteral("Licence: MIT")));
    QVERIFY(text.contains(QStringLiteral("Qt ") + QLatin1String(qVersion())));
    // Run from its build, it names the checkout's README, on a line of its own.
    QVERIFY2(text.endsWith(QStringLiteral("\n") + QLatin1String(CORVANE_SOURCE_DIR)
                           + QStringLiteral("/README.md")),
             qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('(')), "no parenthesis to break a line in");

    TfrmMain *frm = Window(BeforeALoad);
    QVERIFY(frm);
    TModalDriver driver;
    driver.CloseBox();
    QMenu menu;
    FillActionMenu(menu, *frm);
    MenuItem(menu, "About Corvane")->trigger();
    QCOMPARE(driver.Seen.size(), qsizetype(1));
    QCOMPARE(driver.Seen[0].Title, QStringLiteral("About Corvane"));
    QCOMPARE(driver.Seen[0].Kind, QStringLiteral("box"));
    QCOMPARE(driver.Seen[0].Text, text);
}

CORVANE_APP_TEST_MAIN(TestActions)
#include "tst_actions.moc"
