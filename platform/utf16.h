// The program's texts are UTF-8; the Win32 calls take and give UTF-16. These convert at that seam
// only. A Windows name may hold a lone surrogate, which no UTF-8 can spell: it is carried through
// as the three bytes its code would take (as WTF-8 does), so that every name the system lists
// converts back to itself and can be opened again. Bytes that are not UTF-8 become U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline std::wstring ToUtf16(std::string_view text) {
    static_assert(sizeof(wchar_t) == 2 || sizeof(wchar_t) == 4);
    std::wstring wide;
    wide.reserve(text.size());
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto isTail = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF && isTail(i + 1)) {
            code = (lead & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu);
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && isTail(i + 1) && isTail(i + 2)) {
            const std::uint32_t c =
                (lead & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
            if (c >= 0x800) { // a longer spelling of a shorter code is not UTF-8
                code = c;
                length = 3;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4 && isTail(i + 1) && isTail(i + 2) &&
                   isTail(i + 3)) {
            const std::uint32_t c = (lead & 0x07u) << 18 | (byte(i + 1) & 0x3Fu) << 12 |
                                    (byte(i + 2) & 0x3Fu) << 6 | (byte(i + 3) & 0x3Fu);
            if (c >= 0x10000 && c <= 0x10FFFF) {
                code = c;
                length = 4;
            }
        }
        i += length;
        if (code >= 0x10000 && sizeof(wchar_t) == 2) {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(code));
        }
    }
    return wide;
}

inline std::string ToUtf8(std::wstring_view wide) {
    std::string text;
    text.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t code = static_cast<std::uint32_t>(wide[i]);
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        if (high && i + 1 < wide.size()) {
            const auto next = static_cast<std::uint32_t>(wide[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        if (code > 0x10FFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0 | code >> 6));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | code >> 12));
            text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | code >> 18));
            text.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return text;
}

} // namespace platform
