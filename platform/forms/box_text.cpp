#include "platform/forms/box_text.h"

#include <vector>

namespace platform {

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether a line may end just before the character at `at`: not inside a character's UTF-8
// bytes, nor before a mark that belongs to the character before it (a combining accent, a
// variation selector), nor around a zero-width joiner.
bool MayBreakBefore(std::string_view word, std::size_t at) {
    if (at == 0 || at >= word.size() || IsContinuationByte(word[at])) {
        return false;
    }
    const auto starts = [&word](std::size_t from, std::string_view bytes) {
        return word.substr(from, bytes.size()) == bytes;
    };
    const auto byte = [&word](std::size_t i) { return static_cast<unsigned char>(word[i]); };
    // U+0300 to U+036F: CC 80 .. CD AF.
    if (byte(at) == 0xCC || (byte(at) == 0xCD && at + 1 < word.size() && byte(at + 1) <= 0xAF)) {
        return false;
    }
    // U+FE00 to U+FE0F: EF B8 80 .. EF B8 8F; U+200D: E2 80 8D.
    if (starts(at, "\xEF\xB8") && at + 2 < word.size() && byte(at + 2) <= 0x8F) {
        return false;
    }
    return !starts(at, "\xE2\x80\x8D") && !(at >= 3 && starts(at - 3, "\xE2\x80\x8D"));
}

// How many bytes of `word` the first of its lines takes: the most that fit in `maxWidth`, and
// at least its first character (with its marks), so that every line takes something.
std::size_t FirstLineLength(std::string_view word, int maxWidth,
                            const std::function<int(std::string_view)>& textWidth) {
    std::vector<std::size_t> ends;
    for (std::size_t at = 1; at < word.size(); ++at) {
        if (MayBreakBefore(word, at)) {
            ends.push_back(at);
        }
    }
    ends.push_back(word.size());
    // The widths of a word's beginnings grow with their length: the longest that fits.
    std::size_t low = 0;
    std::size_t high = ends.size() - 1;
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (textWidth(word.substr(0, ends[middle])) <= maxWidth) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return ends[low];
}

} // namespace

std::string BreakIntoLines(std::string_view text, int maxWidth,
                           const std::function<int(std::string_view)>& textWidth) {
    std::string broken;
    std::size_t lineStart = 0; // in `broken`
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        std::string_view word = text.substr(at, end - at);
        const std::size_t before = broken.size();
        if (before > lineStart) {
            // The space before this word, unless the line gets too wide with the word.
            const std::string candidate = broken.substr(lineStart) + " " + std::string(word);
            if (textWidth(candidate) > maxWidth) {
                broken += '\n';
                lineStart = broken.size();
            } else {
                broken += ' ';
            }
        }
        // A word too wide for a line of its own: as much of it on each line as fits.
        while (broken.size() == lineStart && !word.empty() && textWidth(word) > maxWidth) {
            const std::size_t length = FirstLineLength(word, maxWidth, textWidth);
            if (length == word.size()) {
                break; // one character wider than the line: it stands alone
            }
            broken += word.substr(0, length);
            broken += '\n';
            lineStart = broken.size();
            word.remove_prefix(length);
        }
        broken += word;
        if (end == text.size()) {
            break;
        }
        if (text[end] == '\n') {
            broken += '\n';
            lineStart = broken.size();
            at = end + 1;
            // A line end right after: an empty line, kept.
            continue;
        }
        at = end + 1;
        // Spaces in a row: the first separates, the others are kept as they are.
        while (at < text.size() && text[at] == ' ') {
            broken += ' ';
            ++at;
        }
    }
    return broken;
}

} // namespace platform
