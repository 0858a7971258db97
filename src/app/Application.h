#pragma once

#include <QApplication>
#include <QString>

#include <exception>

/**
 * The program's application object. Besides running the event loop it plays the part of
 * the default error handler: an error that leaves one of our handlers is shown in a modal
 * box titled after the program file, and the program carries on.
 */
class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);

    /** Shows the error box for e; never throws, whatever the error. */
    static void HandleException(const std::exception &e) noexcept;
};

/** The box's title for a program file: folder and everything from the first '.' dropped,
 *  every character after the first in lower case ("C:/x/VIEWER.EXE" gives "Viewer"). */
QString ApplicationTitle(const QString &programPath);

/** What the box says of e: our own errors' messages as they are; of anything else, that
 *  something went wrong inside, its own words going to standard error instead. */
QString ErrorBoxMessage(const std::exception &e);

/** The box's text: the message, with a full stop added when its last character sorts after '.'. */
QString ErrorBoxText(const QString &message);

/**
 * Runs a handler's body and hands anything it raises to the application, so that no
 * exception unwinds through Qt's event dispatch. Every slot of ours goes through here.
 */
template <class F>
void Guarded(F &&body) noexcept
{
    try {
        body();
    } catch (const std::exception &e) {
        TApplication::HandleException(e);
    } catch (...) {
        TApplication::HandleException(std::runtime_error("Unknown error"));
    }
}
