#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QScrollBar>

/* The window's own kinds of control, where Qt's behave otherwise than the viewer needs. */

/** A label that sizes itself to its text and keeps its left edge. */
class TLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLabel(QWidget *parent = nullptr);
    void SetCaption(const QString &text);
};

/**
 * A scroll bar that takes keyboard focus and answers the keys the same way in both
 * orientations: Left and Up step towards the minimum, Right and Down towards the maximum,
 * Page Up and Page Down by the page step, Home and End to either end.
 */
class TScrollBar : public QScrollBar {
    Q_OBJECT

public:
    TScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

/**
 * The file-open dialog of the load sequence. It remembers the file name of the last
 * confirmed choice; each prompt starts from FileName, and an empty FileName gives an
 * empty name field. The dialog on screen is Qt's, made at the first prompt and kept for
 * the next: building it takes longer than the whole window, so it is not built at start.
 */
class TOpenDialog : public QObject {
    Q_OBJECT

public:
    explicit TOpenDialog(QWidget *parent);

    /** Shows the dialog modally; true and FileName set to the chosen file's full path,
     *  or false with FileName as it was when the user cancels. */
    bool Execute();

    void setWindowTitle(const QString &title);
    QString windowTitle() const { return Title; }

    QString FileName;

private:
    QWidget *Owner;
    QFileDialog *Dialog = nullptr;
    QString Title;
};
