/*
 * Makes a title from a program's path: the file name up to its first dot, lowercased after its
 * first character.
 */
#include "platform/ascii_case.h"
#include "platform/forms/forms.h"

namespace platform {

std::string TitleFromProgramPath(std::string_view programPath, std::string_view separators) {
    const std::size_t lastSeparator = programPath.find_last_of(separators);
    std::string_view name = lastSeparator == std::string_view::npos
                                ? programPath
                                : programPath.substr(lastSeparator + 1);
    // "C:\Apps\MIXER.v2.exe" leaves "MIXER"; a name without a dot stays whole.
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (std::size_t i = 1; i < title.size(); ++i) {
        title[i] = AsciiLower(title[i]);
    }
    return title;
}

} // namespace platform
