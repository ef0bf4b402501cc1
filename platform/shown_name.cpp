#include "platform/shown_name.h"

#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// The code points a name may hold that do something instead of showing.
bool ActsInPlace(std::uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E ||
           code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069) || (code >= 0xD800 && code <= 0xDFFF);
}

// The code of the UTF-8 character at `name[i]` and its length; a length of 0 where the byte
// starts none. A surrogate's three bytes are taken as one, as the Windows build carries a
// lone one.
struct TCharacter {
    std::uint32_t Code = 0;
    std::size_t Length = 0;
};
TCharacter CharacterAt(std::string_view name, std::size_t i) {
    const auto byte = [&name](std::size_t at) { return static_cast<unsigned char>(name[at]); };
    const auto isTail = [&](std::size_t at) {
        return at < name.size() && (byte(at) & 0xC0) == 0x80;
    };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return {lead, 1};
    }
    if (lead >= 0xC2 && lead <= 0xDF && isTail(i + 1)) {
        return {(lead & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu), 2};
    }
    if (lead >= 0xE0 && lead <= 0xEF && isTail(i + 1) && isTail(i + 2)) {
        const std::uint32_t code =
            (lead & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
        return code >= 0x800 ? TCharacter{code, 3} : TCharacter{};
    }
    if (lead >= 0xF0 && lead <= 0xF4 && isTail(i + 1) && isTail(i + 2) && isTail(i + 3)) {
        const std::uint32_t code = (lead & 0x07u) << 18 | (byte(i + 1) & 0x3Fu) << 12 |
                                   (byte(i + 2) & 0x3Fu) << 6 | (byte(i + 3) & 0x3Fu);
        return code >= 0x10000 && code <= 0x10FFFF ? TCharacter{code, 4} : TCharacter{};
    }
    return {};
}

bool Plain(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string ShownName(std::string_view name) {
    if (Plain(name)) {
        return std::string(name);
    }
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const TCharacter character = CharacterAt(name, i);
        char escape[16];
        if (character.Length == 0) {
            std::snprintf(escape, sizeof escape, "<0x%02X>", static_cast<unsigned char>(name[i]));
            shown += escape;
            ++i;
        } else if (ActsInPlace(character.Code)) {
            std::snprintf(escape, sizeof escape, "<U+%04X>", static_cast<unsigned>(character.Code));
            shown += escape;
            i += character.Length;
        } else {
            shown.append(name.substr(i, character.Length));
            i += character.Length;
        }
    }
    return shown;
}

} // namespace platform
