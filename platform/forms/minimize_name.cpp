/*
 * Splits a path into drive, folders and last part, then cuts the folders from the front, measuring
 * the joined text before each cut, until it fits or only the last part remains, however wide.
 */
#include "platform/forms/minimize_name.h"

namespace platform {

std::string MinimizeName(std::string_view path, int maxWidth,
                         const std::function<int(std::string_view)>& textWidth, char separator,
                         bool hasDrives) {
    const std::string sep(1, separator);
    const std::string ellipsis = "..." + sep;
    std::string drive;
    std::string dir(path);
    if (hasDrives && dir.size() >= 2 && dir[1] == ':') {
        drive = dir.substr(0, 2);
        dir.erase(0, 2);
    }
    const std::size_t last = dir.rfind(separator);
    std::string name;
    if (last == std::string::npos) {
        name = dir;
        dir.clear();
    } else {
        name = dir.substr(last + 1);
        // The folders keep their closing separator, so the three parts rejoin by plain
        // concatenation.
        dir.erase(last + 1);
    }

    auto text = [&] { return drive + dir + name; };
    while (textWidth(text()) > maxWidth && (!drive.empty() || !dir.empty())) {
        // With no named folder left, the drive and the leading separator go together:
        // 'C:\...\Battle' becomes '...\Battle'.
        if (dir == sep + ellipsis) {
            drive.clear();
            dir = ellipsis;
        } else if (dir.empty()) {
            drive.clear();
        } else if (dir == sep) {
            dir.clear();
        } else {
            const bool leading = dir.front() == separator;
            std::string rest = leading ? dir.substr(1) : dir;
            if (!rest.empty() && rest.front() == '.') {
                rest.erase(0, std::min<std::size_t>(4, rest.size())); // an earlier "...\"
            }
            const std::size_t first = rest.find(separator);
            // '\Games\Sessions\' becomes '\...\Sessions\', then '\...\'. A bare '...\' has no
            // separator left once stripped, so the folders end up empty.
            rest = first == std::string::npos ? std::string() : ellipsis + rest.substr(first + 1);
            dir = (leading ? sep : std::string()) + rest;
        }
    }
    return text();
}

} // namespace platform
