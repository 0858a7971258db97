#pragma once

#include <string>

/** The About box's first lines, the same in every front end: the program and its version,
 *  what it is, its licence. Each front end adds what is its own. */
std::string AboutHead();
