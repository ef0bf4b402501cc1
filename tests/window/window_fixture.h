// The main window's tests: a session folder "Battle" beside a folder "Other", with units on and
// off the Holding Tray, and helpers to compare the window with its layout table.
#pragma once

#include "platform/files/files.h"
#include "platform/forms/minimize_name.h"
#include "session/unit_record.h"
#include "tests/support/session_fixture.h"
#include "window/layout.h"
#include "window/mainform.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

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

// A folder's path as Label2 shows it: shortened to the directory list's width where it is wider.
inline std::string Shown(const TForm1& form, const fs::path& folder) {
    const platform::TLabel& label = form.Label2;
    return platform::MinimizeName(
        folder.string(), form.DirectoryListBox1.Bounds().Width,
        [&label](std::string_view text) { return label.TextWidth(text); },
        platform::PathSeparator(), platform::PathsHaveDrives());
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
