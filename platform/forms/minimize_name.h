// Shortens a directory path to fit a width, folder by folder from the front, the way the
// directory label shows it: 'C:\Games\Sessions\Battle' -> 'C:\...\Sessions\Battle' ->
// 'C:\...\Battle' -> '...\Battle' -> 'Battle'. The last part is never shortened.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// `textWidth` measures a text in the label's font. `hasDrives` tells whether a path may start
// with a drive part ("C:"), as on Windows.
std::string MinimizeName(std::string_view path, int maxWidth,
                         const std::function<int(std::string_view)>& textWidth, char separator,
                         bool hasDrives);

} // namespace platform
