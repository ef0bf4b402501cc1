// The lines of a box's text, broken at its spaces where they do, so that a path or a file name
// is cut in two only where no space would do. Shared by the backends' boxes, which measure and
// draw these lines as they stand.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// `text` with a line end in place of each space where the line would otherwise be wider than
// `maxWidth` as `textWidth` measures it; the line ends it holds stay. A word wider than
// `maxWidth` by itself starts a line and is broken inside itself, between two characters, each
// of its lines as full as `maxWidth` lets it: every character is kept, none is cut off. No line
// is wider than `maxWidth` but one of a single character wider than that.
std::string BreakIntoLines(std::string_view text, int maxWidth,
                           const std::function<int(std::string_view)>& textWidth);

} // namespace platform
