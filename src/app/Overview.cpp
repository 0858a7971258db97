#include "Overview.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

/* The memory of a picture handed over to a QImage, which frees it. */
void FreeWords(void *words)
{
    delete[] static_cast<TPixel *>(words);
}

} // namespace

QImage OverviewPicture(const TMapStore &store)
{
    TPicture picture = Views::OverviewPicture(store);
    if (picture.Empty())
        return QImage();
    const int width = picture.Width(), height = picture.Height();
    TPixel *words = picture.Release();
    QImage image(reinterpret_cast<uchar *>(words), width, height, qsizetype(width) * 4,
                 QImage::Format_RGB32, FreeWords, words);
    if (image.isNull())
        FreeWords(words);
    return image;
}

TfrmOverview::TfrmOverview(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmOverview"));
    setWindowTitle(QStringLiteral("Overview"));

    Canvas = new TMapCanvas;
    Canvas->setObjectName(QStringLiteral("Canvas"));
    Canvas->hide();
    Nothing = new QLabel(QStringLiteral("Nothing to show yet: load a level to see its overview."));
    Nothing->setAlignment(Qt::AlignCenter);

    Status = new QLabel;
    Status->setObjectName(QStringLiteral("Status"));
    Status->setTextFormat(Qt::PlainText);
    Status->setWordWrap(true);
    Status->setContentsMargins(4, 2, 4, 2);
    Status->hide(); // until there is something to say: the map keeps the overview's size

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Nothing);
    layout->addWidget(Canvas);
    layout->addWidget(Status);
    resize(Views::OverviewFullSide, Views::OverviewFullSide);

    connect(Canvas, &TMapCanvas::SegmentPicked, this, &TfrmOverview::SegmentPicked);
}

void TfrmOverview::SetLevel(const TMapStore &store)
{
    if (store.SegmentCount == 0 || store.Segments.Rows() != store.SegmentCount)
        return;
    const bool whole = !Canvas->isVisibleTo(this) || store.SegmentCount != ShownCount;
    ShownCount = store.SegmentCount;
    Canvas->SetLevel(store);
    Nothing->hide();
    Canvas->show();
    if (!whole)
        return; // a reload of the same size keeps the window and the view as the user left them
    // The overview's picture at one pixel per pixel, as far as the screen has room for it.
    QSize wanted(Canvas->OverviewSide(), Canvas->OverviewSide());
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableSize() * 9 / 10);
    resize(wanted);
    Canvas->resize(wanted); // at once, not when the layout next runs: the view is made for it
    Canvas->ShowOverview();
}

void TfrmOverview::ClearLevel()
{
    Canvas->ClearLevel();
    Canvas->hide();
    Nothing->show();
    ShownCount = 0;
}

void TfrmOverview::SetNote(const QString &note)
{
    Status->setText(note);
    Status->setVisible(!note.isEmpty());
}

void TfrmOverview::SetChanged(const TChangeBase *base, const std::vector<TSegmentChange> &changes)
{
    Canvas->SetChanged(base, changes);
}

void TfrmOverview::SetFound(const std::vector<TSegmentPos> &found)
{
    Canvas->SetFound(found);
}

void TfrmOverview::SetCurrent(std::uint32_t x, std::uint32_t y)
{
    Canvas->SetCurrent(x, y);
}
