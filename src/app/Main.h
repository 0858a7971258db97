#pragma once

#include "CommandLine.h"
#include "Level.h"
#include "MapStore.h"
#include "ReachOptions.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QPushButton;
class TChanges;
class TSession;
class TfrmChanges;
class TfrmFind;
class TFinding;
class TfrmKeys;
class TfrmReach;
class TReachWork;
struct TReach;
class TFileFollower;
class TfrmOverview;
class TImage;
class TLabel;
class TOpenDialog;
class TScrollBar;

/**
 * The viewer's one window: the neighbourhood tiles, the zoomed views, the info view and
 * its legend, the waypoint panel, the position label, the load button and two scroll bars.
 * The level it shows lives in the module's map store beside the class.
 */
class TfrmMain : public QWidget {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    TImage *imgUp;
    TImage *imgCurrent;
    TImage *imgRight;
    TImage *imgLeft;
    TImage *imgDown;
    TLabel *txtXY;
    QPushButton *btnLoad;
    TScrollBar *ScrollBarX;
    TScrollBar *ScrollBarY;
    TLabel *Label1;
    TLabel *Label2;
    TLabel *Label3;
    TLabel *Label4;
    TLabel *Label5;
    TLabel *Label6;
    TLabel *Label7;
    TLabel *Label8;
    TLabel *Label9;
    TLabel *Label10;
    TLabel *Label11;
    TLabel *Label12;
    TImage *imgZoom;
    TOpenDialog *OpenDialog;
    TImage *imgUpRight;
    TImage *imgZoomUp;
    TImage *imgZoomRight;
    TImage *imgUpLeft;
    TImage *imgDownLeft;
    TImage *imgDownRight;
    TImage *imgInfo;
    TLabel *Label13;
    TLabel *Label14;
    TLabel *Label15;
    TLabel *Label16;
    TLabel *Label17;
    TLabel *Label18;

    /* Handlers: they raise errors; the connections in the constructor catch them. */
    void btnLoadClick();
    void ScrollBarXChange();
    void ScrollBarYChange();
    void FormDestroy();

    void LoadSegmentMap(const QString &path);
    void LoadWaypoints(const QString &path);
    void LoadInfoMap(const QString &path);

    /*
     * One view's picture of segment (x, y) of the level as it is, the window's names for the
     * drawing's steps. ShowSegment does not go through them: it draws the thirteen views in
     * one pass of Views::DrawShown, which draws these same pixels (the views' tests hold the
     * two to it) and, where asked, the base or the changes over them, which these cannot.
     */
    void DrawTile(TImage *image, std::uint32_t x, std::uint32_t y);
    void DrawZoom(TImage *image, std::uint32_t x, std::uint32_t y);
    void DrawInfo(TImage *image, std::uint32_t x, std::uint32_t y);
    void ShowSegment(std::uint32_t x, std::uint32_t y);

    /** The map store, for looking at; only this window's code changes it. */
    static const TMapStore &Store();

    /*
     * Ways in besides the prompts. Each raises errors as the prompts' loaders do; the
     * callers of the window's own events catch them at the edge.
     */

    /** Loads the three files as the prompts would, without asking, then shows start, or
     *  (0, 0) when there is none; a start outside the level is said on standard error. */
    void OpenLevel(const TLevelPaths &paths, std::optional<TSegmentPos> start = std::nullopt);
    /** Opens the command line's level once the event loop runs, and compares it with
     *  compare where one is given. */
    void OpenAtStart(const TLevelPaths &paths, std::optional<TSegmentPos> segment,
                     std::optional<TLevelPaths> compare = std::nullopt,
                     std::optional<TMapPlace> map = std::nullopt);
    /** Shows the map window at place, or as it opens where place has no scale; a centre
     *  outside the level is said on standard error and the segment shown taken instead. */
    void OpenMap(const TMapPlace &place);
    /** Reads the last complete load's files again into a store of their own and swaps it
     *  in only when all three were read; the position stays where the new level has it.
     *  What became of the changes (a level of another size starts them again) is a note in
     *  the Changes window and the map's status line, where they are open; never a box. */
    void ReloadLevel();
    /** Puts a level read whole elsewhere on view at (x, y), inside it, as a load ends. */
    void ShowLevel(TMapStore &&level, const TLevelPaths &paths, std::uint32_t x, std::uint32_t y);
    /** The files of the last complete load, whichever way it was made. */
    const std::optional<TLevelPaths> &LevelFiles() const;
    /** Whether the files of the level on view are followed for changes. */
    bool FollowingFiles() const;

    /* Finding one's way; each does nothing while no level is on view. */

    /** The segment on view; none while the bars are disabled (the store is not whole). */
    std::optional<TSegmentPos> CurrentSegment() const;
    /** Moves by whole segments through the scroll bars, clamped at the level's edge. */
    void Step(int dx, int dy);
    /** Shows segment (x, y), drawn once, however far away it is. */
    void MoveTo(std::uint32_t x, std::uint32_t y);
    /** Asks for a segment in the "Go to segment" dialog and shows it. */
    void GoToSegment();
    /** Puts the position and the twelve panel texts on the clipboard, a line each. */
    void CopySegment();
    /** Shows the overview window, or hides it when it is shown. */
    void ToggleOverview();
    /** The overview window, once it has been asked for. */
    TfrmOverview *frmOverview = nullptr;

    /* What changed since the level on view was opened; reloads keep that base. */

    /** Shows the changes in the views' colours, or stops showing them. */
    void ToggleChanges();
    /** Shows the next (or previous) changed segment in reading order, round the end. */
    void NextChange(bool forward = true);
    /** Makes the level in base's files the base of the level on view: both are held while
     *  it is read, and a base of another size is refused. */
    void CompareWith(const TLevelPaths &base);
    /** Makes base, a store of the level on view's size, its base, holding only what differs. */
    void SetBase(const TMapStore &base);
    /** Asks for a level's folder in the "Compare with" dialog and compares with it. */
    void CompareWithFolder();
    /** Opens the "Changes" window, or brings it to the front. */
    void ShowChangeList();
    /** The "Changes" window, once it has been asked for. */
    TfrmChanges *frmChanges = nullptr;
    /** The changes of the level on view, and whether they are shown. */
    const TChanges &LevelChanges() const;

    /* Finding segments by what they hold. */

    /** Opens the "Find" window, or brings it to the front. */
    void ShowFind();
    /** The "Find" window, once it has been asked for. */
    TfrmFind *frmFind = nullptr;
    /** Makes text the query and finds its matches in the level on view. */
    void FindQuery(const QString &text);
    /** Shows the next (or previous) match in reading order, round the end. */
    void NextMatch(bool forward = true);
    /** The query and its matches in the level on view. */
    const TFinding &LevelFinding() const;

    /* Whether the level works: which waypoints a unit can walk between. */

    /** Opens the "Reach" window, or brings it to the front; the reach is worked out from
     *  then on, off the event loop, after every load and reload and change of its options. */
    void ShowReach();
    /** The "Reach" window, once it has been asked for. */
    TfrmReach *frmReach = nullptr;
    /** Shows the next (or previous) segment holding a blocked or apart waypoint, in reading
     *  order, round the end; once the reach is worked out, where it is not yet. */
    void NextProblem(bool forward = true);
    /** The reach of the level on view; null while it is being worked out or was never
     *  asked for. */
    const TReach *LevelReach() const;
    /** Whether the reach of the level on view is being worked out. */
    bool WorkingOutReach() const;
    /** The rules the reach follows: which cells are open, which moves are taken. */
    TReachOptions ReachRules() const;
    void SetReachRules(TReachOptions options);

    /* Finding what the window can do. */

    /** Opens the context menu at at, a point on the screen, or at the focused control. */
    void ShowActionMenu(std::optional<QPoint> at = std::nullopt);
    /** Opens the "Keys" window, or brings it to the front. */
    void ShowKeys();
    /** The "Keys" window, once it has been asked for. */
    TfrmKeys *frmKeys = nullptr;
    /** The "About Corvane" box. */
    void ShowAbout();

signals:
    /** A load or reload has completed and its level is on view. */
    void LevelLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void ConnectViewTips();
    /** The nine tiles in the drawing's order of neighbours. */
    std::array<TImage *, 9> Tiles() const;
    void ScrollBarChange();

    /** Empties the store for a load, as Load maps does before its first prompt; the
     *  windows that show the level are told it has gone before anything can draw. */
    void EmptyStore();
    /** Loads one file of the sequence, as a prompt's choice of path would. */
    void LoadStep(void (TfrmMain::*loader)(const QString &), const QString &path);
    /** The end of every complete load: bars set without drawing in between, then (x, y);
     *  the session's last level followed. */
    void ShowLoadedLevel(std::uint32_t x, std::uint32_t y);
    void FollowedFilesChanged();
    /** The change list and the overview's marks as the changes of the level on view are;
     *  the find's views too, unless only the showing of the changes changed. */
    void UpdateChangeViews(bool findToo = true);
    /** The Find window and the map's marks as the matches are. */
    void UpdateFindViews();
    /** B held down shows the base in every view: the window's part of filtering events.
     *  The filter's answer where the event was B's, none where it goes on. */
    std::optional<bool> HoldBase(QObject *watched, QEvent *event);

    /** The overview's and the Changes window's titles, saying while B is held that the
     *  main window shows the base; its own layout has no room to say so. */
    void SayWhatIsShown();

    /** Works out the reach of the level on view where it is wanted and not yet known. */
    void RestartReach();
    /** The Reach window as the work stands. */
    void UpdateReachViews();
    /** Worked out on a thread of its own once asked for; stopped before the store changes. */
    TReachWork *ReachWork = nullptr;
    /** F8 or Shift+F8 pressed while the reach was not known: the step to take once it is. */
    std::optional<bool> ReachStep;
    bool ReachRestartQueued = false;
    /** The map's reach layer is on: the reach is worked out with its cells. */
    bool ReachCellsWanted = false;

    /** What the base is, for those titles: "as opened", or another level's folder. */
    QString BaseName() const;
    TFileFollower *Follower;
    /** The steps of the session over the module's store: opening, reloading, comparing. */
    std::unique_ptr<TSession> Session;
};
