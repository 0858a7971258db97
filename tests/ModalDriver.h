#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QQueue>
#include <QTimer>

/*
 * Answers the program's modal dialogs the way a person would, from a queued script:
 * each open file dialog or message box that appears is written down as it was shown,
 * then answered with the next step. A modal window the script did not expect is written
 * down and rejected, so a test fails instead of hanging.
 */
class TModalDriver : public QObject {
public:
    struct TSeen {
        QString Kind; // "dialog", "box" or "unexpected"
        QString Title;
        QString FileNameField; // dialog: the name field as shown
        QString Directory; // dialog: the folder it shows
        QStringList Selected; // dialog: what Open would take as it was shown
        QString Text; // box
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons Buttons;
    };

    TModalDriver()
    {
        connect(&Poll, &QTimer::timeout, this, [this] { Answer(); });
        Poll.start(5);
    }

    TModalDriver &Choose(const QString &path)
    {
        Steps.enqueue(path);
        return *this;
    }
    /** Picks the file by selecting its row in the file list, as a click would. */
    TModalDriver &ChooseRow(const QString &path)
    {
        Steps.enqueue(QStringLiteral("<row>") + path);
        return *this;
    }
    TModalDriver &Cancel()
    {
        Steps.enqueue(QString());
        return *this;
    }
    TModalDriver &CloseBox()
    {
        Steps.enqueue(QStringLiteral("<box>"));
        return *this;
    }

    QList<TSeen> Seen;
    bool Done() const { return Steps.isEmpty(); }

private:
    void Answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        TSeen seen;
        seen.Title = modal->windowTitle();
        const QString step = Steps.isEmpty() ? QStringLiteral("<none>") : Steps.dequeue();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            seen.Kind = QStringLiteral("dialog");
            if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                seen.FileNameField = edit->text();
            seen.Directory = dialog->directory().absolutePath();
            seen.Selected = dialog->selectedFiles();
            Seen.append(seen);
            if (step.startsWith(QStringLiteral("<row>"))) {
                const QString path = step.mid(5);
                auto *model = dialog->findChild<QFileSystemModel *>();
                auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
                const QModelIndex row = model ? model->index(path) : QModelIndex();
                if (!row.isValid() || !list) {
                    Steps.prepend(step); // not listed yet: the model fills the list later
                    Seen.removeLast();
                    return;
                }
                list->selectionModel()->select(
                    row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (step.isEmpty() || step.startsWith(QLatin1Char('<'))) {
                if (step != QString())
                    Seen.last().Kind = QStringLiteral("unexpected");
                QMetaObject::invokeMethod(dialog, "reject");
            } else {
                // Put into the name field: selectFile leaves a focused field alone. A row
                // selected in the file list would win over the field, so none is; the
                // field's completion is held back, as it would select rows again.
                for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>())
                    if (view->selectionModel())
                        view->selectionModel()->clearSelection();
                if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                    const QSignalBlocker quiet(edit);
                    edit->setText(step);
                }
                QMetaObject::invokeMethod(dialog, "accept");
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen.Kind = step == QStringLiteral("<box>") ? QStringLiteral("box")
                                                        : QStringLiteral("unexpected");
            seen.Text = box->text();
            seen.Icon = box->icon();
            seen.Buttons = box->standardButtons();
            Seen.append(seen);
            box->accept();
        } else {
            seen.Kind = QStringLiteral("unexpected");
            Seen.append(seen);
            modal->close();
        }
    }

    QQueue<QString> Steps;
    QTimer Poll;
};
