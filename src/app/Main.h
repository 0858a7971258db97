#pragma once

#include "MapStore.h"

#include <QWidget>

#include <cstdint>

class QPushButton;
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

    void DrawTile(TImage *image, std::uint32_t x, std::uint32_t y);
    void DrawZoom(TImage *image, std::uint32_t x, std::uint32_t y);
    void DrawInfo(TImage *image, std::uint32_t x, std::uint32_t y);
    void ShowSegment(std::uint32_t x, std::uint32_t y);

    /** The map store, for looking at; only this window's code changes it. */
    static const TMapStore &Store();

private:
    void CreateControls();
    void ConnectHandlers();
    void ScrollBarChange();
};
