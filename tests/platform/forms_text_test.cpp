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

TEST(BreakAtSpacesTest, BreaksOnlyAtSpacesAndKeepsAPathWhole) {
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
        // A word wider than the whole box stands alone, uncut.
        {"see C:\\Games\\Tavrel\\Sessions\\The Long Winter now",
         12,
         {"see", "C:\\Games\\Tavrel\\Sessions\\The", "Long Winter", "now"}},
        // Line ends of its own stay; each line is broken by itself.
        {"one two three\nfour five", 8, {"one two", "three", "four", "five"}},
        {"a\n\nb", 8, {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        const std::string broken = platform::BreakAtSpaces(c.text, c.width, CharCount);
        EXPECT_EQ(Lines(broken), c.lines) << c.text;
        std::string rejoined = broken;
        std::replace(rejoined.begin(), rejoined.end(), '\n', ' ');
        std::string flat = c.text;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        EXPECT_EQ(rejoined, flat) << "only spaces and line ends trade places: " << c.text;
    }
}

} // namespace
