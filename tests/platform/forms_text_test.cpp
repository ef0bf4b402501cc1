#include "platform/forms/box_text.h"
#include "platform/forms/forms.h"
#include "platform/forms/minimize_name.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Every character one pixel wide: a width allows that many characters.
int CharCount(std::string_view text) {
    return static_cast<int>(text.size());
}

std::vector<std::string> Steps(const std::string& path, char separator, bool hasDrives) {
    std::vector<std::string> steps;
    for (int width = static_cast<int>(path.size()); width >= 0; --width) {
        const std::string shown =
            platform::MinimizeName(path, width, CharCount, separator, hasDrives);
        if (steps.empty() || steps.back() != shown) {
            steps.push_back(shown);
        }
    }
    return steps;
}

TEST(MinimizeNameTest, DropsFoldersFromTheFrontOneByOne) {
    const struct {
        std::string path;
        char separator;
        bool hasDrives;
        std::vector<std::string> steps;
    } cases[] = {
        {"C:\\Games\\Sessions\\Battle",
         '\\',
         true,
         {"C:\\Games\\Sessions\\Battle", "C:\\...\\Sessions\\Battle", "C:\\...\\Battle",
          "...\\Battle", "Battle"}},
        {"C:\\LongName", '\\', true, {"C:\\LongName", "C:LongName", "LongName"}},
        {"/home/games/Sessions/Battle",
         '/',
         false,
         {"/home/games/Sessions/Battle", "/.../games/Sessions/Battle", "/.../Sessions/Battle",
          "/.../Battle", ".../Battle", "Battle"}},
        {"/LongName", '/', false, {"/LongName", "LongName"}},
        {"/", '/', false, {"/", ""}},
        // ':' is a plain character where there are no drives.
        {"/x:y/z/Battle", '/', false, {"/x:y/z/Battle", "/.../Battle", ".../Battle", "Battle"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Steps(c.path, c.separator, c.hasDrives), c.steps) << c.path;
    }
}

TEST(MinimizeNameTest, TextThatFitsStaysWhole) {
    EXPECT_EQ(platform::MinimizeName("/a/b/c", 100, CharCount, '/', false), "/a/b/c");
    // The last part is never shortened, even when it alone is too wide.
    EXPECT_EQ(platform::MinimizeName("/a/VeryLongSessionName", 3, CharCount, '/', false),
              "VeryLongSessionName");
}

TEST(TitleTest, ProgramFileNameCutAtItsFirstDot) {
    const std::string_view cases[][2] = {
        {"/usr/bin/TrayMixer", "Traymixer"},
        {"C:\\Games\\TRAYMIXER.EXE", "Traymixer"},
        {"TrayMixer.exe", "Traymixer"},
        {"./tray.mixer.bin", "tray"}, // the first letter keeps its case
        {"", ""},
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(platform::TitleFromProgramPath(path, "/\\"), title) << path;
    }
}

} // namespace

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Characters, not bytes: each one pixel wide, its marks nothing.
int CodePoints(std::string_view text) {
    int count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        const bool mark = c == 0xCC || (c == 0xCD && at + 1 < text.size() &&
                                        static_cast<unsigned char>(text[at + 1]) <= 0xAF);
        count += (c & 0xC0) != 0x80 && !mark ? 1 : 0;
    }
    return count;
}

TEST(BreakIntoLinesTest, BreaksAtSpacesAndInsideAWordOnlyWiderThanALine) {
    const struct {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"short text", 40, {"short text"}},
        {"", 10, {""}},
        // A path wider than the room left on the line goes to the next one whole.
        {"in the folder /home/player/Sessions/RODir: denied.",
         30,
         {"in the folder", "/home/player/Sessions/RODir:", "denied."}},
        // A word wider than the whole box starts a line and fills each of its lines; what
        // follows it goes on beside its last piece.
        {"see C:\\Games\\Tavrel\\Sessions\\The Long Winter now",
         12,
         {"see", "C:\\Games\\Tav", "rel\\Sessions", "\\The Long", "Winter now"}},
        {"the units aaaaaaaaaaaaaaaaaaaaA.vct and aaaaaaaaaaaaaaaaaaaaB.vct.",
         10,
         {"the units", "aaaaaaaaaa", "aaaaaaaaaa", "A.vct and", "aaaaaaaaaa", "aaaaaaaaaa",
          "B.vct."}},
        // Exactly as wide as two lines: no empty line after it.
        {"abcdefgh", 4, {"abcd", "efgh"}},
        {"abcdefgh\nnext", 4, {"abcd", "efgh", "next"}},
        // A line narrower than one character still takes one at a time, and ends.
        {"abc", 0, {"a", "b", "c"}},
        // Line ends of its own stay; each line is broken by itself.
        {"one two three\nfour five", 8, {"one two", "three", "four", "five"}},
        {"a\n\nb", 8, {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        const std::string broken = platform::BreakIntoLines(c.text, c.width, CharCount);
        EXPECT_EQ(Lines(broken), c.lines) << c.text;
        std::string rejoined = broken;
        std::erase(rejoined, '\n');
        std::string flat = c.text;
        std::erase(flat, '\n');
        std::erase(rejoined, ' ');
        std::erase(flat, ' ');
        EXPECT_EQ(rejoined, flat) << "every character kept, in its order: " << c.text;
    }
}

// Between characters, never inside one: a name's UTF-8, its accents and its joined emoji whole.
TEST(BreakIntoLinesTest, BreaksBetweenCharactersOnly) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"\xce\xa9\xce\xa9\xce\xa9\xce\xa9\xce\xa9",
         {"\xce\xa9\xce\xa9", "\xce\xa9\xce\xa9", "\xce\xa9"}},
        // e with a combining acute accent stays one: "ab", "ce\u0301", "d"
        {"abce\xcc\x81"
         "d",
         {"ab", "ce\xcc\x81", "d"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Lines(platform::BreakIntoLines(c.text, 2, CodePoints)), c.lines) << c.text;
    }
}

} // namespace
