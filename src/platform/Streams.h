#pragma once

#include <optional>
#include <string>

/* The process's standard streams and its working folder. */

/**
 * Gives every standard stream that was closed at start a descriptor that refuses writes,
 * so that no file we open takes its number and a write to it fails instead.
 */
void GuardStandardStreams();

/** The working folder as the system's bytes, whatever their encoding; none where the
 *  system cannot say. */
std::optional<std::string> WorkingFolder();
