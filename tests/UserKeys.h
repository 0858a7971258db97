#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

/*
 * Keys as a person presses them: to whatever control has the focus in the active window,
 * never to a control the test picks, so that a key a control swallows is swallowed here too.
 */

/** Makes window the active one, as a click on its title would; false where it never is. */
inline bool ActivateWindow(QWidget *window)
{
    window->activateWindow();
    // The application's own word: a tool window can count as active while its owner is.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

/** Presses key where the focus is; false where nothing has it. */
inline bool PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClick(focus, Qt::Key(key), modifiers);
    return true;
}

/** Types text where the focus is, a key at a time. */
inline bool TypeText(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClicks(focus, text);
    return true;
}
