#pragma once

#include "CommandLine.h"

/**
 * Corvane --render-png: the window drawn offscreen for the command's level, segment and
 * base, its picture written to standard output as PNG. 0 where it was; 1 with one line
 * on standard error otherwise. This is how corvane-cli render --segment draws the window
 * without linking Qt Widgets itself: it runs this program and reads the picture back.
 */
int WriteWindowPicture(const TCommandLine &command, int &argc, char **argv);
