#include "Controls.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString &text)
{
    setText(text);
    adjustSize();
}

TScrollBar::TScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TScrollBar::keyPressEvent(QKeyEvent *event)
{
    // Qt's own handling swaps Left and Right on a horizontal bar; ours does not.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        triggerAction(SliderSingleStepSub);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        triggerAction(SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        triggerAction(SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        triggerAction(SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        triggerAction(SliderToMinimum);
        break;
    case Qt::Key_End:
        triggerAction(SliderToMaximum);
        break;
    default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    event->accept();
}

TOpenDialog::TOpenDialog(QWidget *parent) : QFileDialog(parent)
{
    setAcceptMode(AcceptOpen);
    setFileMode(ExistingFile);
    setNameFilter(QStringLiteral("Raw files (*.raw)"));
    setSizeGripEnabled(true);
    setModal(true);
}

bool TOpenDialog::Execute()
{
    QLineEdit *const nameField = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (FileName.isEmpty()) {
        // selectFile with an empty name leaves the old name in the field, and a file still
        // selected in the list would be taken when Open is pressed on the empty field.
        for (QAbstractItemView *view : findChildren<QAbstractItemView *>())
            if (view->selectionModel())
                view->selectionModel()->clearSelection();
        if (nameField)
            nameField->clear();
    } else {
        selectFile(FileName);
    }
    const int result = exec();
    // Return pressed while the name's completion list is open accepts the dialog but
    // leaves the list on screen, over the window, unless it is closed here.
    if (nameField && nameField->completer() && nameField->completer()->popup())
        nameField->completer()->popup()->hide();
    if (result != Accepted)
        return false;
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return false;
    FileName = files.first();
    return true;
}
