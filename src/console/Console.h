#pragma once

#include "Streams.h" // GuardStandardStreams, for the programs' first step

#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>
#include <string_view>

/*
 * What Corvane and corvane-cli share at the edge of the system: paths as the system spells
 * them, text on standard output and error, and Qt's own messages.
 *
 * A path is bytes, and not every name is UTF-8. A path travels through Qt as a QString
 * that keeps its bytes: valid UTF-8 is decoded, and every byte that is not part of it is
 * kept as the lone surrogate U+DC00 + byte, which no valid UTF-8 can produce. SystemPath
 * turns such a string back into exactly the bytes it came from.
 */

/** The bytes as a QString that SystemPath turns back into the same bytes. */
QString PathFromSystem(std::string_view bytes);

/** The bytes a string from PathFromSystem (or any other) stands for on the system. */
std::string SystemPath(const QString &path);

/** The program's arguments, each through PathFromSystem, the program first. */
QStringList SystemArguments(int argc, char **argv);

/** The working folder joined with path (unless absolute), with "." and ".." taken away. */
QString AbsolutePath(const QString &path);

/**
 * Writes text to stream, in UTF-8 with every kept byte restored, so that a path is printed
 * as the system gave it. Returns false when the stream did not take it all.
 */
bool Print(std::FILE *stream, const QString &text);

/** Writes bytes to stream as they are, as Print does; false when it did not take them all. */
bool PrintBytes(std::FILE *stream, std::string_view bytes);

/**
 * Flushes standard output; where it or anything printed before could not be written, says
 * so on standard error under program's name and returns false.
 */
bool FinishStandardOutput(const char *program);

/**
 * Routes Qt's messages: the warning that no runtime folder is set is dropped, the rest is
 * printed as Qt would; a fatal message (a platform that cannot start) ends the program with
 * status 1 and one line under program's name instead of a signal. Until QtPlatformStarted,
 * the platform's own messages are held back, since a failure to start says it all.
 */
void RouteQtMessages(const char *program);

/** The GUI application exists: what its platform said while starting is printed now. */
void QtPlatformStarted();
