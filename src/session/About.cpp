/*
 * Builds the text by joining literals, so CORVANE_VERSION must be a string literal.
 */
#include "About.h"

std::string AboutHead()
{
    return "Corvane " CORVANE_VERSION "\nStep through the map data of a game level\n\nLicence: MIT";
}
