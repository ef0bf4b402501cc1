// The main window's tests: a session folder "Battle" beside a folder "Other", with units on and
// off the Holding Tray, and helpers to compare the window with its layout table.
#pragma once

#include "platform/files/files.h"
#include "platform/forms/minimize_name.h"
#include "session/unit_record.h"
#include "tests/support/recording_hook.h"
#include "tests/support/session_fixture.h"
#include "window/layout.h"
#include "window/mainform.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace window_testing {

namespace fs = std::filesystem;
using namespace testing_support;
using mainform::TForm1;

inline int Scaled(int design) {
    return static_cast<int>(std::lround(design * platform::ScreenScale()));
}

inline const mainform::TLayoutRow& Row(std::string_view name) {
    for (const auto& row : mainform::Form1Layout) {
        if (row.Name == name) {
            return row;
        }
    }
    throw std::logic_error("no row " + std::string(name));
}

inline platform::TBounds ScaledBounds(const platform::TBounds& b) {
    return {Scaled(b.Left), Scaled(b.Top), Scaled(b.Width), Scaled(b.Height)};
}

// Each control of the form, with the name of its row in the layout table.
struct TNamedControl {
    const platform::TControl& control;
    std::string_view name;
};
inline std::vector<TNamedControl> NamedControls(const TForm1& form) {
    return {
        {form.DirectoryListBox1, "DirectoryListBox1"},
        {form.Button1, "Button1"},
        {form.Label1, "Label1"},
        {form.Label2, "Label2"},
        {form.FileListBox1, "FileListBox1"},
        {form.Label3, "Label3"},
        {form.Label4, "Label4"},
    };
}

// A folder's path as Label2 shows it: shortened to the directory list's width where it is wider.
inline std::string Shown(const TForm1& form, const fs::path& folder) {
    const platform::TLabel& label = form.Label2;
    return platform::MinimizeName(
        folder.string(), form.DirectoryListBox1.Bounds().Width,
        [&label](std::string_view text) { return label.TextWidth(text); },
        platform::PathSeparator(), platform::PathsHaveDrives());
}

// Folder names outside any one code page, as players name their sessions, each with the
// UTF-16 the Windows calls give and take for it.
struct TUnicodeName {
    const char8_t* Utf8;
    const wchar_t* Wide;
};
inline constexpr TUnicodeName UnicodeNames[] = {
    {u8"Caf\u00e9 Cr\u00e8me \u00e0 No\u00ebl", L"Caf\u00e9 Cr\u00e8me \u00e0 No\u00ebl"},
    {u8"\u0141\u00f3d\u017a \u03a9mega", L"\u0141\u00f3d\u017a \u03a9mega"},
    {u8"\u039c\u03ac\u03c7\u03b7 \u03a9\u03bc\u03ad\u03b3\u03b1",
     L"\u039c\u03ac\u03c7\u03b7 \u03a9\u03bc\u03ad\u03b3\u03b1"},
    {u8"\u6226\u95d8\u30bb\u30c3\u30b7\u30e7\u30f3", L"\u6226\u95d8\u30bb\u30c3\u30b7\u30e7\u30f3"},
    {u8"\U0001f3b2 Dice \U0001f409", L"\U0001f3b2 Dice \U0001f409"},
};
// The program's text for such a name.
inline std::string Utf8(std::u8string_view text) {
    return {text.begin(), text.end()};
}
// A long path of CJK folder names below `base`.
inline fs::path LongCjkPath(const fs::path& base) {
    fs::path deep = base;
    for (const char8_t* part :
         {u8"\u6226\u95d8\u30bb\u30c3\u30b7\u30e7\u30f3", u8"\u7b2c\u4e8c\u5dfb",
          u8"\u7b2c\u5341\u4e00\u7ae0", u8"\u9577\u3044\u51ac\u306e\u6226\u3044",
          u8"\u6700\u5f8c\u306e\u6226\u95d8"}) {
        deep /= fs::path(std::u8string(part));
    }
    return deep;
}

// The tooltip the toolkit shows for a control, as each backend's test reads it from its widget.
std::string ToolTipOf(const platform::TControl& control);
// The tooltip of the directory list's entry `row` as the mouse resting on it shows it.
std::string EntryToolTip(mainform::TForm1& form, int row);

// A real box as it stands on the screen, as each backend's test reads it from the toolkit's own
// window, for the tests that hold a real box to one rule on either backend.
enum class TBoxIcon { None, Question, Warning, Stop, Other };
struct TRealBox {
    std::string title;
    TBoxIcon icon = TBoxIcon::None;
    std::string text;                 // with the line ends the box broke it at
    std::vector<std::string> buttons; // their captions, the first on the left
    bool wrapsItsText = false;        // the toolkit's own wrapping, which breaks after a slash
    bool fixedSize = false;
    bool minimiseButton = false;
    bool maximiseButton = false;
    bool closeButton = false;
};
// Shows a box by `show`, reads it once it is up and closes it with OK; nothing where no real box
// came up.
std::optional<TRealBox> RealBoxShownBy(const std::function<void()>& show);

// The three boxes a run can show, each shown with a text of its own, for the tests that hold every
// box to the same rule on either backend.
struct TBoxCase {
    const char* box;
    bool asks; // the question, titled "Confirm" and answered Yes or Cancel; the others say OK
    std::function<void()> show;
};
inline const TBoxCase Boxes[] = {
    {"the question", true, [] { platform::ConfirmationDialog("?"); }},
    {"the notice", false, [] { platform::NoticeDialog("."); }},
    {"the error box", false, [] { platform::ErrorBox("x"); }},
};

// The boxes with two names of 255 characters, as long as a unit's file name can be, that differ
// only at their end: each box must show both endings, every character on the screen.
inline std::string LongUnitName(char ending) {
    std::string name;
    while (name.size() < 250) {
        name += "WinterCampaignOfTheNorthernMarches";
    }
    name.resize(250);
    return name + ending + ".vct";
}
struct TLongNameBox {
    const char* box;
    bool asks;
    std::string text;
    std::function<void(const std::string&)> show;
};
inline std::vector<TLongNameBox> LongNameBoxes() {
    const std::string a = LongUnitName('A');
    const std::string b = LongUnitName('B');
    return {
        {"the question", true,
         "Are you sure you want to mix up the Holding Tray for session " + a + "?",
         [](const std::string& text) { platform::ConfirmationDialog(text); }},
        {"the notice", false,
         "The units " + a + " and " + b + " were changed by another program: left as they are.",
         [](const std::string& text) { platform::NoticeDialog(text); }},
        {"the warning", false, a + " " + b,
         [](const std::string& text) { platform::WarningDialog(text); }},
    };
}
// The text without its spaces and line ends: what a box shows of it, every character in order,
// wherever its lines are broken.
inline std::string Characters(std::string text) {
    std::erase(text, ' ');
    std::erase(text, '\n');
    return text;
}

// A session folder "Battle" inside a fresh folder, with tray and off-tray units.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        mainform::SessionDir.clear();
        platform::testing::ShownBoxes().clear();
        platform::testing::AnswerNextBoxes({});
        fs::create_directory(session);
        fs::create_directory(root / "Other");
        WriteUnit("a.vct", 10, 20, 0);
        WriteUnit("b.vct", 30, 40, 2);
        WriteUnit("c.vct", 50, 60, 5);
        WriteUnit("off.vct", 1, 2, 1);
        fs::current_path(root.Path());
        before = TakeSnapshot(session);
    }

    void WriteUnit(const std::string& name, std::int32_t x, std::int32_t y, std::int32_t location) {
        const UnitSpec spec{
            .Name = name, .X = x, .Y = y, .Hint = "Unit|status", .Location = location};
        WriteBytes(session / name, RecordBytes(MakeRecord(spec, static_cast<std::uint32_t>(x))));
        WriteBytes(session / session::UndoFileName(name), Bytes{'u'});
    }

    // Adds tray units until the session holds `count` units in all.
    void WriteMoreUnits(int count) {
        for (int i = 4; i < count; ++i) {
            WriteUnit("unit" + std::to_string(i) + ".vct", 100 + i, 200 + i, 2 + i % 3);
        }
        before = TakeSnapshot(session);
    }

    // Mixes the session and stops dead at the first undo history deleted, as a killed program
    // would: the run had committed, and the folder keeps its journal, to be finished. The
    // working directory is the session's afterwards, as for a program started in it.
    void LeaveCommittedRun() {
        {
            TForm1 form;
            form.DirectoryListBox1.OpenDirectory(session.string());
            RecordingHook hook;
            hook.CrashAt(platform::FileOp::Delete, 1);
            platform::testing::AnswerNextBoxes({true});
            form.Button1.Click();
        }
        ASSERT_TRUE(fs::exists(session / ".traymixer-journal"));
        platform::testing::ShownBoxes().clear();
        fs::current_path(session);
    }

    std::vector<std::string> ListedUnits(const TForm1& form) const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < form.FileListBox1.Items.Count(); ++i) {
            names.push_back(form.FileListBox1.Items.Get(i));
        }
        return names;
    }

    bool Mixed() const {
        for (const char* name : {"a.vct", "b.vct", "c.vct"}) {
            const session::TUnitRecord now = ReadRecord(session / name);
            if (now.Bytes[1551] != 0 || now.Bytes[1553] != 0 || now.Hint() != "Unit|" ||
                fs::exists(session / session::UndoFileName(name))) {
                return false;
            }
        }
        return ReadBytes(session / "off.vct") == before.at("off.vct") &&
               fs::exists(session / "off.vcu");
    }

    TempDir root;
    fs::path session = root / "Battle";
    Snapshot before;
};

} // namespace window_testing
