#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QApplication>
#include <QFileDialog>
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
        QString Directory;     // dialog: the folder it shows
        QString Text;          // box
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
            Seen.append(seen);
            if (step.isEmpty() || step.startsWith(QLatin1Char('<'))) {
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
