/*
 * Turns raw bytes and counts into message text. ShownBytes walks its input from the front, asking
 * Utf8Sequence at each step whether a character starts there, then copies or escapes it;
 * GroupedNumber stands apart and works on decimal digits.
 */
#include "ShownText.h"

#include <cstdint>
#include <cstdio>

std::size_t Utf8Sequence(std::string_view s, char32_t &code)
{
    const auto byte = [&](std::size_t i) { return std::uint8_t(s[i]); };
    // s must not be empty: its first byte is read before any length check.
    const std::uint8_t lead = byte(0);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // min catches overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

std::string ShownBytes(std::string_view bytes)
{
    std::string text;
    const auto escape = [&](std::string_view these) {
        for (const char c : these) {
            char hex[8];
            // Where char is signed, byte 0xFF would otherwise widen to FFFFFFFF instead of FF.
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(static_cast<unsigned char>(c)));
            text += hex;
        }
    };
    while (!bytes.empty()) {
        char32_t code = 0;
        std::size_t length = Utf8Sequence(bytes, code);
        if (length == 1 && code == 0)
            text += "\\0";
        else if (length == 0 || code < 0x20 || (code >= 0x7F && code < 0xA0))
            escape(bytes.substr(0, length == 0 ? 1 : length));
        else
            text += bytes.substr(0, length);
        // An invalid byte is passed alone, so a valid character right after it is still
        // recognised.
        bytes.remove_prefix(length == 0 ? 1 : length);
    }
    return text;
}

std::string GroupedNumber(std::uint64_t number)
{
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: 4096 gets one at i = 1.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}
