// The main window's stored layout: every position, size, text and setting of the form and its
// controls, in the order the controls are created. Read once, when the form is built.
#pragma once

#include "platform/forms/forms.h"

#include <string_view>

namespace mainform {

struct TLayoutRow {
    std::string_view Name;
    platform::TBounds Bounds; // at 96 dpi; the form's are its outer bounds
    std::string_view Text;
    platform::TAlignment Alignment = platform::TAlignment::LeftJustify;
    bool AutoSize = false;
    bool WordWrap = false;
    bool Visible = true;
    int ItemHeight = 0;
    int TabOrder = -1;
    std::string_view Mask = {};
    std::string_view AccessibleName = {}; // what a screen reader calls it, where it shows no text
};

inline constexpr std::string_view FormFontName = "MS Sans Serif";
inline constexpr int FormFontPixelHeight = 11; // 8 point
// The client area that the outer bounds leave inside a standard sizeable frame.
inline constexpr int FormClientWidth = 421;
inline constexpr int FormClientHeight = 273;
inline constexpr std::string_view FormIcon = "MAINICON";
// MIX 'EM UP's tooltip, before the whole path of the folder a run mixes.
inline constexpr std::string_view MixesHint = "Mixes the Holding Tray of the session in ";

using platform::TAlignment;

inline constexpr TLayoutRow Form1Layout[] = {
    {"Form1", {200, 104, 429, 300}, "Tavrel Holding Tray Mixer"},
    {"Label2",
     {8, 260, 213, 13},
     "Selected session directory is displayed here...",
     TAlignment::LeftJustify,
     true},
    {"Label1",
     {236, 12, 181, 53},
     "Select the Tavrel Session whose Holding Tray units you want randomly distributed, then "
     "press MIX 'EM UP.",
     TAlignment::Center,
     false,
     true},
    {"Label3",
     {236, 68, 167, 65},
     "(this will put all units on the Holding Tray FACE DOWN, erase their UNDO HISTORIES, "
     "TOGGLE OFF THEIR HINTS, and DELETE THEIR STATUS BAR HINTS)",
     TAlignment::Center,
     true,
     true},
    // Three lines in a box 41 high: the text is wrapped at its spaces, or it would not fit.
    {"Label4",
     {236, 228, 177, 41},
     "You must reload the session into Tavrel after this action -- this utility works on "
     "files, not on Tavrel's memory.",
     TAlignment::Center,
     false,
     true},
    {"FileListBox1",
     {336, 228, 81, 41},
     "",
     TAlignment::LeftJustify,
     false,
     false,
     false,
     13,
     2,
     "*.vct"},
    {"DirectoryListBox1",
     {5, 4, 220, 253},
     "",
     TAlignment::LeftJustify,
     false,
     false,
     true,
     16,
     0,
     {},
     "Session folders"},
    {"Button1",
     {232, 140, 185, 85},
     "MIX 'EM UP",
     TAlignment::LeftJustify,
     false,
     false,
     true,
     0,
     1,
     {},
     "MIX 'EM UP"},
};

} // namespace mainform
