// How a name is written into the words the player reads: what would act on a terminal or turn
// the text around is written out, and every other name stays exactly as it is.
#include "platform/shown_name.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using platform::ShownName;

struct TCase {
    const char* Why;
    std::string Name;
    std::string Shown;
};

const TCase Cases[] = {
    // Names as players give them: unchanged, byte for byte.
    {"plain", "Battle", "Battle"},
    {"a backslash of its own", "Win\\Lose 50\\50.vct", "Win\\Lose 50\\50.vct"},
    {"what an escape looks like, typed", "a<U+001B>\\x1b\\n.vct", "a<U+001B>\\x1b\\n.vct"},
    {"Latin, Greek, CJK, emoji", "Caf\xc3\xa9 \xce\xa9 \xe6\x88\xa6 \xf0\x9f\x8e\xb2",
     "Caf\xc3\xa9 \xce\xa9 \xe6\x88\xa6 \xf0\x9f\x8e\xb2"},
    {"right-to-left letters, no mark", "\xd7\xa7\xd7\xa8\xd7\x91.vct",
     "\xd7\xa7\xd7\xa8\xd7\x91.vct"},
    {"U+00A0 and U+FFFD are characters", "a\xc2\xa0\xef\xbf\xbd", "a\xc2\xa0\xef\xbf\xbd"},
    // What acts on a terminal.
    {"ESC: a terminal's title", "Sess\x1b]0;pwned\x07ion", "Sess<U+001B>]0;pwned<U+0007>ion"},
    {"ESC: the screen cleared", "\x1b[2J\x1b[H.vct", "<U+001B>[2J<U+001B>[H.vct"},
    {"CR", "a\rDone.vct", "a<U+000D>Done.vct"},
    {"LF: a line of its own", "x\nDone shuffling Session fake.",
     "x<U+000A>Done shuffling Session fake."},
    {"TAB, VT, FF, NUL", std::string("a\t\v\f\0b", 6), "a<U+0009><U+000B><U+000C><U+0000>b"},
    {"DEL", "a\x7f.vct", "a<U+007F>.vct"},
    {"C1 CSI and NEL",
     "a\xc2\x9b"
     "2J\xc2\x85.vct",
     "a<U+009B>2J<U+0085>.vct"},
    {"C1 bounds", "\xc2\x80\xc2\x9f\xc2\xa0", "<U+0080><U+009F>\xc2\xa0"},
    {"line and paragraph separators",
     "a\xe2\x80\xa8"
     "b\xe2\x80\xa9",
     "a<U+2028>b<U+2029>"},
    // What turns the text around.
    {"right-to-left override", "rtl\xe2\x80\xaegpj.vct", "rtl<U+202E>gpj.vct"},
    {"first strong isolate",
     "a\xe2\x81\xa6"
     "b",
     "a<U+2066>b"},
    {"every bidirectional control",
     "\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae"
     "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
     "<U+061C><U+200E><U+200F><U+202A><U+202B><U+202C><U+202D><U+202E><U+2066><U+2067><U+2068>"
     "<U+2069>"},
    {"their neighbours are characters", "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
     "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
    // Bytes a Linux name may hold that are no UTF-8: each shown as the byte it is.
    {"a byte no character starts with",
     "a\xff"
     "b",
     "a<0xFF>b"},
    {"a character cut short", "a\xe6\x88.vct", "a<0xE6><0x88>.vct"},
    {"a longer spelling of '/'",
     "a\xc0\xaf"
     "b",
     "a<0xC0><0xAF>b"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "<0xF4><0x90><0x80><0x80>"},
    // A lone surrogate, as the Windows build carries one (WTF-8).
    {"a lone surrogate",
     "a\xed\xa0\x80"
     "b",
     "a<U+D800>b"},
};

TEST(ShownNameTest, WhatActsInPlaceIsWrittenOutAndEveryOtherNameStaysAsItIs) {
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ShownName(c.Name), c.Shown);
        // Shown once or twice: the same words, so a name that passes two layers of the program
        // is not written out twice.
        EXPECT_EQ(ShownName(c.Shown), c.Shown);
    }
}

TEST(ShownNameTest, EveryPrintableAsciiNameIsUnchanged) {
    std::string every;
    for (char c = ' '; c < '\x7f'; ++c) {
        every += c;
    }
    EXPECT_EQ(ShownName(every), every);
}

// A path keeps its separators where they were: the shortening of the directory label and the
// session's own name (its last part) cut the shown path where they cut the path.
TEST(ShownNameTest, AnEscapeAddsNoSeparator) {
    const std::string shown = ShownName("C:\\Games\n\\\x1b\\new\xe2\x80\xae");
    EXPECT_EQ(shown, "C:\\Games<U+000A>\\<U+001B>\\new<U+202E>");
    EXPECT_EQ(ShownName("/home/p\x7f/\xc2\x85/x"), "/home/p<U+007F>/<U+0085>/x");
}

} // namespace
