// The texts at the Win32 seam: the program's UTF-8 and the system's UTF-16 turn into each other,
// and every name the system can give comes back as it was.
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16Test, NamesConvertBothWays) {
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"Battle 1.vct", L"Battle 1.vct"},
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA \xCE\xA9mega", L"\u0141\u00F3d\u017A \u03A9mega"},
        {"\xE6\x88\xA6\xE9\x97\x98\xE3\x82\xBB\xE3\x83\x83\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3",
         L"\u6226\u95D8\u30BB\u30C3\u30B7\u30E7\u30F3"},
        // Outside the basic plane: a surrogate pair in UTF-16.
        {"\xF0\x9F\x8E\xB2 dice", L"\U0001F3B2 dice"},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", L"\uFFFF\U0010FFFF"},
        {"C:\\Games\\\xE6\x88\xA6\\x", L"C:\\Games\\\u6226\\x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(platform::ToUtf16(c.utf8), c.wide);
        EXPECT_EQ(platform::ToUtf8(c.wide), c.utf8);
    }
}

// A Windows name may hold a surrogate without its pair: it is listed, and must open again.
TEST(Utf16Test, ALoneSurrogateComesBackAsItWas) {
    const auto unit = [](unsigned code) { return std::wstring(1, static_cast<wchar_t>(code)); };
    const struct {
        std::wstring name;
        std::string utf8; // the three bytes the half's code would take
    } cases[] = {
        {unit(0xD800) + L"x", "\xED\xA0\x80x"},
        {L"a" + unit(0xDFFF), "a\xED\xBF\xBF"},
        {unit(0xDBFF) + L"\U0001F3B2", "\xED\xAF\xBF\xF0\x9F\x8E\xB2"},
        {unit(0xDC00) + unit(0xD800), "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(platform::ToUtf8(c.name), c.utf8);
        EXPECT_EQ(platform::ToUtf16(c.utf8), c.name);
    }
}

TEST(Utf16Test, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const struct {
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"\xC5", L"\uFFFD"},                               // cut short at the end
        {"a\xC5z", L"a\uFFFDz"},                           // cut short before another character
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                     // "/" spelt long
        {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},           // "/" spelt longer
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\xFF"
         "x",
         L"\uFFFDx"},
        {"\x80", L"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(platform::ToUtf16(c.bytes), c.wide);
    }
}

} // namespace
