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

TOpenDialog::TOpenDialog(QWidget *parent) : QObject(parent), Owner(parent) {}

void TOpenDialog::setWindowTitle(const QString &title)
{
    Title = title;
    if (Dialog)
        Dialog->setWindowTitle(title);
}

bool TOpenDialog::Execute()
{
    if (!Dialog) {
        Dialog = new QFileDialog(Owner);
        Dialog->setObjectName(objectName());
        Dialog->setAcceptMode(QFileDialog::AcceptOpen);
        Dialog->setFileMode(QFileDialog::ExistingFile);
        Dialog->setNameFilter(QStringLiteral("Raw files (*.raw)"));
        Dialog->setSizeGripEnabled(true);
        Dialog->setModal(true);
        Dialog->setWindowTitle(Title);
    }
    QLineEdit *const nameField = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (FileName.isEmpty()) {
        // selectFile with an empty name leaves the old name in the field, and a file still
        // selected in the list would be taken when Open is pressed on the empty field.
        for (QAbstractItemView *view : Dialog->findChildren<QAbstractItemView *>())
            if (view->selectionModel())
                view->selectionModel()->clearSelection();
        if (nameField)
            nameField->clear();
    } else {
        Dialog->selectFile(FileName);
    }
    const int result = Dialog->exec();
    // Return pressed while the name's completion list is open accepts the dialog but
    // leaves the list on screen, over the window, unless it is closed here.
    if (nameField && nameField->completer() && nameField->completer()->popup())
        nameField->completer()->popup()->hide();
    if (result != QDialog::Accepted)
        return false;
    const QStringList files = Dialog->selectedFiles();
    if (files.isEmpty())
        return false;
    FileName = files.first();
    return true;
}
