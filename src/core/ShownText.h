#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/* Text as the system's bytes, which need not be UTF-8, and as a message shows them. */

/**
 * The length of the valid UTF-8 sequence at the start of s, and its code point in code;
 * 0 where s does not start with one (overlong forms, surrogates and code points past
 * Unicode's end are not UTF-8).
 */
std::size_t Utf8Sequence(std::string_view s, char32_t &code);

/**
 * bytes as a message quotes them, with what a terminal would act on or not show spelt out:
 * NUL as \0, every other control character (C0, DEL, C1) and every byte that is not part
 * of valid UTF-8 as \xHH; the rest as they are. A message that shows what it was given
 * stays one line and cannot move the cursor or recolour the terminal.
 */
std::string ShownBytes(std::string_view bytes);

/** A count as the windows say it: 4,096. */
std::string GroupedNumber(std::uint64_t number);
