// How a file or folder name is written into any text the player reads: a notice, a box, an
// error, a terminal line, the window's labels and lists, the list of units beside a damaged
// record. A name may hold characters that are no part of what it says but act on the screen:
// control characters that clear a terminal or start a line of their own, and the marks that
// turn the direction of the text after them. Each of those is written out as what it is.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `name` with every code point that acts in place of showing (C0 controls, DEL, C1 controls,
// the line and paragraph separators, the bidirectional marks, embeddings, overrides and
// isolates) written as "<U+XXXX>", a lone surrogate (a Windows name, carried as its three
// bytes) too, and every byte that is no part of a UTF-8 character as "<0xHH>". A name holding
// none of them is given back unchanged, so is every text this gives: showing a shown name again
// changes nothing. Neither a backslash nor a slash is ever added, so a path stays split where
// it was: "C:\Games\new" is never a name ending in a line break.
std::string ShownName(std::string_view name);

} // namespace platform
