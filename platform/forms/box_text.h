// The lines of a box's text, broken at its spaces only, so that a path or a file name is never
// cut in two where a space would do. Shared by the backends' boxes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// `text` with a line end in place of each space where the line would otherwise be wider than
// `maxWidth` as `textWidth` measures it; the line ends it holds stay. A word wider than
// `maxWidth` by itself stands on a line of its own, whole.
std::string BreakAtSpaces(std::string_view text, int maxWidth,
                          const std::function<int(std::string_view)>& textWidth);

} // namespace platform
