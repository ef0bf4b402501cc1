#include "platform/forms/forms.h"
#include "platform/forms/minimize_name.h"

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
