#include "Main.h"

#include "Actions.h"
#include "Application.h"
#include "BusyCursor.h"
#include "Changes.h"
#include "ChangesWindow.h"
#include "Console.h"
#include "Controls.h"
#include "FileFollower.h"
#include "FindWindow.h"
#include "Image.h"
#include "KeysWindow.h"
#include "Overview.h"
#include "Panel.h"
#include "ReachWindow.h"
#include "ReachWork.h"
#include "Session.h"
#include "Texts.h"
#include "Views.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace {

/* The level on view. One store for the whole run, changed only by the window's code. */
TMapStore Store;

const QColor Silver(192, 192, 192);

/* The window was laid out for MS Sans Serif at 11 pixels; where that is missing, a font
 * with Arial's metrics keeps every text inside the room the layout gives it. */
QFont WindowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("Arial")});
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

TfrmMain::TfrmMain(QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Corvane %1 by Tamsk").arg(QLatin1String(CORVANE_VERSION)));
    setFixedSize(929, 549);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Silver);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(WindowFont());

    CreateControls();
    Follower = new TFileFollower(this);
    Session = std::make_unique<TSession>(::Store);
    // The one reach, whoever worked it out (the Reach window's work, or a find that named
    // it): every view of it follows.
    Session->Observe([this](unsigned changed) {
        if (changed & (ReachChanged | RulesChanged))
            UpdateReachViews();
    });
    ConnectHandlers();
    setAcceptDrops(true);

    // Centred on the screen, never above or left of its origin.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + std::max(0, (area.width() - width()) / 2),
             area.top() + std::max(0, (area.height() - height()) / 2));
    }
}

TfrmMain::~TfrmMain()
{
    // The tool windows show the session's state until they go, and Qt would take them only
    // after the session has gone.
    delete frmFind;
    delete frmChanges;
    delete frmOverview;
    delete frmKeys;
    delete frmReach;
    // Its thread reads the store, which must outlast it; nothing is to stop it after.
    Session->BeforeStoreChanges({});
    delete ReachWork;
    ReachWork = nullptr;
    FormDestroy();
}

/* The whole layout: every control with its place, size and first state. */
void TfrmMain::CreateControls()
{
    auto image = [this](const char *name, int left, int top, int side) {
        auto *control = new TImage(this);
        control->setObjectName(QLatin1String(name));
        control->setGeometry(left, top, side, side);
        return control;
    };
    using Views::InfoSide, Views::TileSide, Views::ZoomSide;
    auto label = [this](const char *name, int left, int top, const char *text,
                        QColor colour = QColor()) {
        auto *control = new TLabel(this);
        control->setObjectName(QLatin1String(name));
        control->move(left, top);
        if (colour.isValid()) {
            QPalette pal = control->palette();
            pal.setColor(QPalette::WindowText, colour);
            control->setPalette(pal);
        }
        control->SetCaption(QLatin1String(text));
        return control;
    };
    auto scrollBar = [this](const char *name, Qt::Orientation orientation, int left, int top,
                            int width, int height) {
        auto *control = new TScrollBar(orientation, this);
        control->setObjectName(QLatin1String(name));
        control->setGeometry(left, top, width, height);
        control->setRange(0, 100);
        control->setValue(0);
        control->setSingleStep(1);
        control->setPageStep(4);
        control->setEnabled(false);
        return control;
    };

    //                 name            left  top  side
    imgUp = image("imgUp", 88, 280, TileSide);
    imgCurrent = image("imgCurrent", 88, 352, TileSide);
    imgRight = image("imgRight", 160, 352, TileSide);
    imgLeft = image("imgLeft", 16, 352, TileSide);
    imgDown = image("imgDown", 88, 424, TileSide);
    txtXY = label("txtXY", 248, 520, "99, 99");

    btnLoad = new QPushButton(QStringLiteral("Load maps"), this);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnLoad->setGeometry(16, 208, 75, 25);

    ScrollBarX = scrollBar("ScrollBarX", Qt::Horizontal, 16, 520, 209, 17);
    ScrollBarY = scrollBar("ScrollBarY", Qt::Vertical, 264, 280, 17, 209);

    Label1 = label("Label1", 312, 304, "Label1");
    Label2 = label("Label2", 312, 320, "Label2");
    Label3 = label("Label3", 312, 336, "Label3");
    Label4 = label("Label4", 312, 352, "Label4");
    Label5 = label("Label5", 312, 368, "Label5", QColor(255, 0, 0));
    Label6 = label("Label6", 312, 384, "Label6", QColor(0, 255, 0));
    Label7 = label("Label7", 312, 400, "Label7", QColor(0, 0, 255));
    Label8 = label("Label8", 312, 416, "Label8", QColor(255, 255, 0));
    Label9 = label("Label9", 312, 432, "Label9");
    Label10 = label("Label10", 312, 448, "Label10");
    Label11 = label("Label11", 312, 464, "Label11");
    Label12 = label("Label12", 312, 480, "Label12");
    imgZoom = image("imgZoom", 400, 280, ZoomSide);

    OpenDialog = new TOpenDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));

    imgUpRight = image("imgUpRight", 160, 280, TileSide);
    imgZoomUp = image("imgZoomUp", 400, 16, ZoomSide);
    imgZoomRight = image("imgZoomRight", 664, 280, ZoomSide);
    imgUpLeft = image("imgUpLeft", 16, 280, TileSide);
    imgDownLeft = image("imgDownLeft", 16, 424, TileSide);
    imgDownRight = image("imgDownRight", 160, 424, TileSide);
    imgInfo = image("imgInfo", 720, 88, InfoSide);
    Label13 = label("Label13", 720, 64, "Info map:");
    Label14 = label("Label14", 856, 88, Texts::LegendTexts[0]);
    Label15 = label("Label15", 856, 104, Texts::LegendTexts[1]);
    Label16 = label("Label16", 856, 120, Texts::LegendTexts[2]);
    Label17 = label("Label17", 856, 136, Texts::LegendTexts[3]);
    Label18 = label("Label18", 312, 280, "Waypoint data:");

    setTabOrder(btnLoad, ScrollBarX);
    setTabOrder(ScrollBarX, ScrollBarY);
}

void TfrmMain::ConnectHandlers()
{
    // The edge of our code: nothing raised in a handler unwinds into Qt.
    connect(btnLoad, &QPushButton::clicked, this, [this] { Guarded([this] { btnLoadClick(); }); });
    connect(ScrollBarX, &QScrollBar::valueChanged, this,
            [this] { Guarded([this] { ScrollBarXChange(); }); });
    connect(ScrollBarY, &QScrollBar::valueChanged, this,
            [this] { Guarded([this] { ScrollBarYChange(); }); });

    // The program's keys, from the table of its actions, once for every window: each works
    // while any window of the program is active and no dialog is open. A text box keeps
    // the keys it edits with, as Qt asks the focused control first.
    for (const TAction &action : WindowActions())
        for (const QKeySequence &sequence : ActionShortcuts(action)) {
            auto *shortcut = new QShortcut(sequence, this);
            shortcut->setContext(Qt::ApplicationShortcut);
            connect(shortcut, &QShortcut::activated, this,
                    [this, run = action.Run] { Guarded([&] { run(*this); }); });
        }
    for (QWidget *control :
         {static_cast<QWidget *>(this), static_cast<QWidget *>(btnLoad),
          static_cast<QWidget *>(ScrollBarX), static_cast<QWidget *>(ScrollBarY)})
        control->installEventFilter(this);
    ConnectViewTips();

    connect(Follower, &TFileFollower::Changed, this, &TfrmMain::FollowedFilesChanged);
}

const TMapStore &TfrmMain::Store()
{
    return ::Store;
}

void TfrmMain::FormDestroy()
{
    ::Store.Clear();
}

void TfrmMain::LoadSegmentMap(const QString &path)
{
    Session->LoadFile(TLevelFile::SegmentMap, SystemPath(path));
}

void TfrmMain::LoadWaypoints(const QString &path)
{
    Session->LoadFile(TLevelFile::Waypoints, SystemPath(path));
}

void TfrmMain::LoadInfoMap(const QString &path)
{
    Session->LoadFile(TLevelFile::InfoMap, SystemPath(path));
}

void TfrmMain::btnLoadClick()
{
    const TCountedLoads counted(*Session, frmOverview ? frmOverview->Canvas : nullptr);
    Follower->Stop();
    EmptyStore();
    ScrollBarX->setEnabled(false);
    ScrollBarY->setEnabled(false);
    UpdateChangeViews();

    // A prompt for each file in turn, each read before the next is asked for; the first
    // offers the file last chosen, the others start empty. Cancel at any of them ends here.
    static constexpr std::array<void (TfrmMain::*)(const QString &), 3> Loaders = {
        &TfrmMain::LoadSegmentMap, &TfrmMain::LoadWaypoints, &TfrmMain::LoadInfoMap};
    TLevelPaths chosen;
    for (const TLevelFile file :
         {TLevelFile::SegmentMap, TLevelFile::Waypoints, TLevelFile::InfoMap}) {
        OpenDialog->setWindowTitle(
            QStringLiteral("Open %1").arg(QLatin1String(LevelFileBaseName(file))));
        if (file != TLevelFile::SegmentMap)
            OpenDialog->FileName.clear();
        if (!OpenDialog->Execute())
            return;
        const QString path = OpenDialog->FileName;
        LoadStep(Loaders[std::size_t(file)], path);
        if (file == TLevelFile::SegmentMap)
            CheckLevelHasSegments(::Store);
        PathOf(chosen, file) = SystemPath(path);
    }

    Session->Opened(chosen);
    ShowLoadedLevel(0, 0);
}

void TfrmMain::EmptyStore()
{
    Session->Empty();
    if (frmOverview)
        frmOverview->ClearLevel();
}

void TfrmMain::LoadStep(void (TfrmMain::*loader)(const QString &), const QString &path)
{
    // The prompts' next first offer is the file last chosen, however it was chosen.
    OpenDialog->FileName = path;
    const TBusyCursor busy;
    (this->*loader)(path);
}

void TfrmMain::ShowLoadedLevel(std::uint32_t x, std::uint32_t y)
{
    const int last = int(::Store.SegmentCount - 1);
    {
        // Setting the ranges moves the bars; none of those in-between positions is drawn,
        // as one of them may lie outside the new level.
        const QSignalBlocker holdX(ScrollBarX);
        const QSignalBlocker holdY(ScrollBarY);
        ScrollBarX->setEnabled(true);
        ScrollBarY->setEnabled(true);
        ScrollBarX->setMaximum(last);
        ScrollBarY->setMaximum(last);
        ScrollBarY->setValue(last - int(y));
        ScrollBarX->setValue(int(x));
    }
    if (frmOverview)
        frmOverview->SetLevel(::Store);
    UpdateChangeViews();
    ShowSegment(x, y);
    const TLevelPaths &paths = *Session->LastLevel();
    Follower->Follow({paths.SegmentMap, paths.Waypoints, paths.InfoMap});
    emit LevelLoaded();
}

void TfrmMain::ReloadLevel()
{
    if (!Session->LastLevel())
        return;
    const TCountedLoads counted(*Session, frmOverview ? frmOverview->Canvas : nullptr);
    std::uint32_t x = 0, y = 0;
    if (const std::optional<TSegmentPos> at = CurrentSegment())
        x = at->X, y = at->Y;
    {
        const TBusyCursor busy;
        Session->Reload();
    }
    if (x >= ::Store.SegmentCount || y >= ::Store.SegmentCount)
        x = y = 0;
    ShowLoadedLevel(x, y);
}

void TfrmMain::ShowLevel(TMapStore &&level, const TLevelPaths &paths, std::uint32_t x,
                         std::uint32_t y)
{
    if (frmOverview)
        frmOverview->ClearLevel(); // the store is emptied for the level
    Session->Adopt(std::move(level), paths);
    ShowLoadedLevel(x, y);
}

const std::optional<TLevelPaths> &TfrmMain::LevelFiles() const
{
    return Session->LastLevel();
}

const TChanges &TfrmMain::LevelChanges() const
{
    return Session->Changes();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (const std::optional<bool> decided = HoldBase(watched, event))
        return *decided;
    if (watched == btnLoad && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Return presses the focused button, as Space does; Qt leaves that to dialogs.
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            btnLoad->click();
            return true;
        }
        // The button has no use for the arrows: they step through the level from there too.
        if (plain && CurrentSegment()) {
            const int dx = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
            const int dy = key->key() == Qt::Key_Down ? -1 : key->key() == Qt::Key_Up ? 1 : 0;
            if (dx != 0 || dy != 0) {
                Step(dx, dy);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::ScrollBarChange()
{
    // The store is cleared while the bars are disabled; nothing may be drawn from it then.
    if (!ScrollBarX->isEnabled() || !ScrollBarY->isEnabled())
        return;
    const auto x = std::uint32_t(ScrollBarX->value());
    const auto y = std::uint32_t(ScrollBarY->maximum() - ScrollBarY->value());
    ShowSegment(x, y);
}

void TfrmMain::ScrollBarXChange()
{
    ScrollBarChange();
}

void TfrmMain::ScrollBarYChange()
{
    ScrollBarChange();
}

void TfrmMain::DrawTile(TImage *image, std::uint32_t x, std::uint32_t y)
{
    Views::DrawTile(PixelsOf(image->Canvas()), ::Store, x, y);
}

void TfrmMain::DrawZoom(TImage *image, std::uint32_t x, std::uint32_t y)
{
    Views::DrawZoom(PixelsOf(image->Canvas()), ::Store, x, y);
}

void TfrmMain::DrawInfo(TImage *image, std::uint32_t x, std::uint32_t y)
{
    Views::DrawInfo(PixelsOf(image->Canvas()), ::Store, x, y);
}

void TfrmMain::ShowSegment(std::uint32_t x, std::uint32_t y)
{
    txtXY->SetCaption(PositionText(x, y));

    Views::TPositionImages images{{},
                                  PixelsOf(imgZoom->Canvas()),
                                  PixelsOf(imgZoomUp->Canvas()),
                                  PixelsOf(imgZoomRight->Canvas()),
                                  PixelsOf(imgInfo->Canvas())};
    const std::array<TImage *, 9> tiles = Tiles();
    for (std::size_t i = 0; i < tiles.size(); ++i)
        images.Tiles[i] = PixelsOf(tiles[i]->Canvas());
    const TWaypointRecord &record =
        Views::DrawShown(images, ::Store, Session->ShownChanges(), x, y);

    const std::array<QString, 12> texts = PanelTexts(record);
    TLabel *const labels[12] = {Label1, Label2, Label3, Label4,  Label5,  Label6,
                                Label7, Label8, Label9, Label10, Label11, Label12};
    for (int i = 0; i < 12; ++i)
        labels[i]->SetCaption(texts[i]);

    if (frmOverview)
        frmOverview->SetCurrent(x, y);
    if (frmReach)
        frmReach->Follow({x, y});

    // Painted now, not when the event loop gets round to it: a held arrow key's repeats
    // then never pile up behind a picture that was not yet shown.
    if (isVisible())
        repaint();
}
