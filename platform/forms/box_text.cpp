#include "platform/forms/box_text.h"

namespace platform {

std::string BreakAtSpaces(std::string_view text, int maxWidth,
                          const std::function<int(std::string_view)>& textWidth) {
    std::string broken;
    std::size_t lineStart = 0; // in `broken`
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string_view word = text.substr(at, end - at);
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
