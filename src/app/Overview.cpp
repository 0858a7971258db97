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
    // What room the window has beyond its lines is the view's.
    Canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Canvas->hide();
    Nothing = new QLabel(QStringLiteral("Nothing to show yet: load a level to see its overview."));
    Nothing->setAlignment(Qt::AlignCenter);

    // One line that never wraps, so that the view keeps its size as the mouse moves; the
    // window is made taller by it, and the view keeps the overview's size.
    Status = new QLabel;
    Status->setObjectName(QStringLiteral("Status"));
    Status->setTextFormat(Qt::PlainText);
    Status->setContentsMargins(4, 2, 4, 2);
    Status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Status->hide();
    Note = new QLabel;
    Note->setObjectName(QStringLiteral("Note"));
    Note->setTextFormat(Qt::PlainText);
    Note->setWordWrap(true);
    Note->setContentsMargins(4, 0, 4, 2);
    Note->hide(); // until there is something to say

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Nothing);
    layout->addWidget(Canvas);
    layout->addWidget(Status);
    layout->addWidget(Note);
    resize(Views::OverviewFullSide, Views::OverviewFullSide);

    connect(Canvas, &TMapCanvas::SegmentPicked, this, &TfrmOverview::SegmentPicked);
    connect(Canvas, &TMapCanvas::StatusChanged, this, &TfrmOverview::ShowStatus);
}

void TfrmOverview::ShowStatus()
{
    const QString text = Canvas->StatusText();
    if (text != Status->text())
        Status->setText(text);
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
    Status->show();
    if (!whole)
        return; // a reload of the same size keeps the window and the view as the user left them
    // The overview's picture at one pixel per pixel, as far as the screen has room for it.
    QSize wanted(Canvas->OverviewSide(), Canvas->OverviewSide());
    const int below = Status->sizeHint().height()
        + (Note->isVisibleTo(this) ? Note->heightForWidth(wanted.width()) : 0);
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableSize() * 9 / 10 - QSize(0, below));
    resize(wanted + QSize(0, below));
    Canvas->resize(wanted); // at once, not when the layout next runs: the view is made for it
    Canvas->ShowOverview();
}

void TfrmOverview::ClearLevel()
{
    Canvas->ClearLevel();
    Canvas->hide();
    Status->hide();
    Nothing->show();
    ShownCount = 0;
}

void TfrmOverview::SetNote(const QString &note)
{
    // The window is taller or shorter by the note, so that the view keeps its size: a view
    // squeezed by the note would show the level it was made for in a corner.
    const auto height = [&] { return Note->isVisibleTo(this) ? Note->heightForWidth(width()) : 0; };
    const int before = height();
    Note->setText(note);
    Note->setVisible(!note.isEmpty());
    if (const int grown = height() - before; grown != 0 && isVisible())
        resize(width(), this->height() + grown);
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
