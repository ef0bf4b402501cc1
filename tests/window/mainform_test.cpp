// The main window's behaviour, the same on every backend: the real TForm1 with its layout,
// folders opened, runs answered through the boxes' test seam.
#include "journal/journal_format.h"
#include "tests/support/other_program.h"
#include "tests/support/recording_hook.h"
#include "tests/window/window_fixture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace window_testing;
using platform::TBoxKind;
using platform::TShownBox;

TEST_F(WindowTest, EveryControlStandsAsTheLayoutSays) {
    TForm1 form;
    EXPECT_EQ(form.Caption(), Row("Form1").Text);
    EXPECT_GE(form.ClientBounds().Width, Scaled(mainform::FormClientWidth));
    EXPECT_GE(form.ClientBounds().Height, Scaled(mainform::FormClientHeight));
    const std::string family = form.FontFamily();
    EXPECT_TRUE(family == "MS Sans Serif" || family == "Liberation Sans") << family;

    for (const auto& [control, name] : NamedControls(form)) {
        const auto& row = Row(name);
        const platform::TBounds bounds = control.Bounds();
        if (row.AutoSize) {
            EXPECT_EQ(bounds.Left, Scaled(row.Bounds.Left)) << name;
            EXPECT_EQ(bounds.Top, Scaled(row.Bounds.Top)) << name;
        }
        const platform::TBounds designed = ScaledBounds(row.Bounds);
        if (!row.AutoSize && row.WordWrap && row.Alignment == platform::TAlignment::Center) {
            // May widen about its centre to show every line, in its own height.
            EXPECT_NEAR(2 * bounds.Left + bounds.Width, 2 * designed.Left + designed.Width, 1)
                << name;
            EXPECT_GE(bounds.Width, designed.Width) << name;
            EXPECT_EQ(bounds.Top, designed.Top) << name;
            EXPECT_EQ(bounds.Height, designed.Height) << name;
        } else if (!row.AutoSize) {
            EXPECT_EQ(bounds, designed) << name;
        }
        EXPECT_EQ(control.Visible(), row.Visible) << name;
        EXPECT_EQ(control.TabOrder(), row.TabOrder) << name;
    }
    EXPECT_EQ(form.Label1.Caption(), Row("Label1").Text);
    EXPECT_EQ(form.Label2.Caption(), Row("Label2").Text);
    EXPECT_EQ(form.Label3.Caption(), Row("Label3").Text);
    EXPECT_EQ(form.Label4.Caption(), Row("Label4").Text);
    EXPECT_EQ(form.Button1.Caption(), Row("Button1").Text);
    EXPECT_EQ(form.FileListBox1.Mask(), "*.vct");
    // Label3 keeps its width and takes the height of its lines.
    EXPECT_EQ(form.Label3.Bounds().Width, Scaled(167));
}

TEST_F(WindowTest, StartsAtTheWorkingDirectoryWithItsChainAndSubfolders) {
    fs::current_path(session);
    TForm1 form;
    const std::vector<std::string> entries = form.DirectoryListBox1.Entries();
    std::vector<std::string> chain = {session.root_path().string()};
    for (const auto& part : session.relative_path()) {
        chain.push_back(part.string());
    }
    ASSERT_EQ(entries, chain) << "no subfolders in the session";
    EXPECT_EQ(form.DirectoryListBox1.SelectedIndex(), static_cast<int>(chain.size()) - 1);
    EXPECT_EQ(ListedUnits(form), (std::vector<std::string>{"a.vct", "b.vct", "c.vct", "off.vct"}));
    EXPECT_EQ(form.Label2.Caption(), Row("Label2").Text) << "the placeholder until a folder opens";
    EXPECT_EQ(mainform::SessionDir, "");

    fs::current_path(root.Path());
    TForm1 atRoot;
    const std::vector<std::string> rootEntries = atRoot.DirectoryListBox1.Entries();
    ASSERT_GE(rootEntries.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(rootEntries.end() - 2, rootEntries.end()),
              (std::vector<std::string>{"Battle", "Other"}));
}

TEST_F(WindowTest, OpeningAFolderNamesTheSessionAndListsItsUnits) {
    TForm1 form;
    EXPECT_TRUE(ListedUnits(form).empty());
    form.DirectoryListBox1.OpenDirectory(session.string());
    EXPECT_EQ(form.Label2.Caption(), Shown(form, session));
    EXPECT_EQ(mainform::SessionDir, Shown(form, session));
    EXPECT_EQ(fs::current_path(), session);
    EXPECT_EQ(ListedUnits(form), (std::vector<std::string>{"a.vct", "b.vct", "c.vct", "off.vct"}));
}

// The start-up folder and every folder opened are listed once, for the folder list and the
// unit list both; and each list shows what that one listing of its own folder holds, never an
// earlier listing, nor one of another folder.
TEST_F(WindowTest, EachFolderIsListedOnceForBothLists) {
    using platform::FileOp;
    RecordingHook hook;
    const auto listings = [&hook] {
        return hook.Count(FileOp::ListFolder) + hook.Count(FileOp::EnterDirectory) +
               hook.Count(FileOp::ListFiles);
    };
    fs::current_path(session);
    TForm1 form;
    EXPECT_EQ(listings(), 1u) << "start-up";
    EXPECT_EQ(ListedUnits(form), (std::vector<std::string>{"a.vct", "b.vct", "c.vct", "off.vct"}));
    EXPECT_FALSE(form.DirectoryListBox1.TakeListing()) << "taken as the window was built";

    WriteBytes(root / "Other" / "z.vct", Bytes(1564, 0));
    fs::create_directory(root / "Other" / "Reserve");
    // Each folder opened twice, the second time with a unit and a subfolder more: the second
    // listing shows them.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (const fs::path& folder : {root / "Other", session}) {
            SCOPED_TRACE(folder.string());
            const std::size_t was = listings();
            form.DirectoryListBox1.OpenDirectory(folder.string());
            EXPECT_EQ(listings(), was + 1);
            EXPECT_EQ(fs::current_path(), folder);
            EXPECT_FALSE(form.DirectoryListBox1.TakeListing()) << "gone with the change";
            std::vector<std::string> units = {"z.vct"};
            std::vector<std::string> subfolders = {"Reserve"};
            if (folder == session) {
                units = {"a.vct", "b.vct", "c.vct", "off.vct"};
                subfolders.clear();
            }
            if (pass == 1) {
                units.push_back("zz.vct");
                subfolders.push_back("Spare");
            }
            EXPECT_EQ(ListedUnits(form), units);
            const std::vector<std::string> entries = form.DirectoryListBox1.Entries();
            ASSERT_GE(entries.size(), subfolders.size() + 1);
            EXPECT_EQ(std::vector<std::string>(
                          entries.end() - static_cast<std::ptrdiff_t>(subfolders.size() + 1),
                          entries.end()),
                      [&] {
                          std::vector<std::string> shown = {folder.filename().string()};
                          shown.insert(shown.end(), subfolders.begin(), subfolders.end());
                          return shown;
                      }());
        }
        for (const fs::path& folder : {root / "Other", session}) {
            WriteBytes(folder / "zz.vct", Bytes(1564, 0));
            fs::create_directory(folder / "Spare");
        }
    }
}

// Started in a folder whose one listing fails: the way down to it still shows, and the unit
// list lists the folder itself; when that fails too, the error box tells it, and no unit is
// listed.
TEST_F(WindowTest, StartFolderThatCannotBeListedShowsTheWayDownAndTellsTheUnitList) {
    fs::current_path(session);
    std::vector<std::string> chain = {session.root_path().string()};
    for (const auto& part : session.relative_path()) {
        chain.push_back(part.string());
    }
    for (const bool unitListFails : {false, true}) {
        SCOPED_TRACE(unitListFails);
        platform::testing::ShownBoxes().clear();
        platform::testing::AnswerNextBoxes({true});
        RecordingHook hook;
        hook.Fail(platform::FileOp::ListFolder, 1);
        if (unitListFails) {
            hook.Fail(platform::FileOp::EnterDirectory, 1);
        }
        const TForm1 form;
        EXPECT_EQ(form.DirectoryListBox1.Entries(), chain);
        EXPECT_EQ(fs::current_path(), session);
        if (!unitListFails) {
            EXPECT_EQ(ListedUnits(form),
                      (std::vector<std::string>{"a.vct", "b.vct", "c.vct", "off.vct"}));
            EXPECT_TRUE(platform::testing::ShownBoxes().empty());
            continue;
        }
        EXPECT_TRUE(ListedUnits(form).empty());
        ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
        const TShownBox& box = platform::testing::ShownBoxes()[0];
        EXPECT_EQ(box.Kind, TBoxKind::Error);
        EXPECT_TRUE(box.Text.starts_with("Cannot open folder " + session.string() + ": "))
            << box.Text;
    }
}

TEST_F(WindowTest, DeepFolderIsShortenedToTheListsWidth) {
    fs::path deep = session;
    for (const char* part : {"Campaign of the Long Winter", "Second Volume", "Chapter Eleven"}) {
        deep /= part;
    }
    fs::create_directories(deep / "Battle");
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory((deep / "Battle").string());
    const std::string caption = form.Label2.Caption();
    EXPECT_NE(caption, (deep / "Battle").string());
    const std::string separator(1, platform::PathSeparator());
    EXPECT_TRUE(caption.ends_with(separator + "Battle")) << caption;
    EXPECT_NE(caption.find("..." + separator), std::string::npos) << caption;
    if (platform::PathsHaveDrives()) {
        EXPECT_TRUE(caption.starts_with(session.root_name().string() + separator + "..."))
            << "the drive stays while a folder can go: " << caption;
    }
    EXPECT_LE(form.Label2.TextWidth(caption), form.DirectoryListBox1.Bounds().Width);
    EXPECT_EQ(mainform::SessionDir, caption);

    platform::testing::AnswerNextBoxes({true, true});
    form.Button1.Click();
    const auto& boxes = platform::testing::ShownBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text,
              "Are you sure you want to mix up the Holding Tray for session " + caption + "?");
    EXPECT_EQ(boxes[1].Text, "Done shuffling Session Battle.") << "the last folder whole";
}

// Names outside any one code page are listed by their own names, open, are shown, mixed and
// named in the boxes as they are.
TEST_F(WindowTest, NamesOutsideAnyCodePageAreListedOpenedAndNamed) {
    for (const TUnicodeName& unicode : UnicodeNames) {
        fs::copy(session, root.Path() / fs::path(std::u8string(unicode.Utf8)));
    }
    TForm1 form;
    const std::vector<std::string> entries = form.DirectoryListBox1.Entries();
    for (const TUnicodeName& unicode : UnicodeNames) {
        const std::string name = Utf8(unicode.Utf8);
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(entries.begin(), entries.end(), name), entries.end()) << "listed";
        session = root.Path() / fs::path(std::u8string(unicode.Utf8));
        const std::string path = root.Path().string() + platform::PathSeparator() + name;
        form.DirectoryListBox1.OpenDirectory(path);
        EXPECT_EQ(form.DirectoryListBox1.Directory(), path);
        EXPECT_EQ(fs::current_path(), session);
        EXPECT_EQ(form.Label2.Caption(), Shown(form, session));
        EXPECT_TRUE(form.Label2.Caption().ends_with(platform::PathSeparator() + name))
            << "the folder's own name stays whole: " << form.Label2.Caption();
        EXPECT_EQ(ListedUnits(form),
                  (std::vector<std::string>{"a.vct", "b.vct", "c.vct", "off.vct"}));
        platform::testing::ShownBoxes().clear();
        platform::testing::AnswerNextBoxes({true, true});
        form.Button1.Click();
        const auto& boxes = platform::testing::ShownBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].Text, "Are you sure you want to mix up the Holding Tray for session " +
                                     form.Label2.Caption() + "?");
        EXPECT_EQ(boxes[1].Text, "Done shuffling Session " + name + ".");
        EXPECT_TRUE(Mixed());
    }
}

// A path of CJK names is shortened by the widths of its characters: it loses folders from the
// front only until it fits the list, and keeps its last folder whole.
TEST_F(WindowTest, ALongCjkPathIsShortenedToTheListsWidth) {
    const fs::path deep = LongCjkPath(session);
    fs::create_directories(deep);
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(deep.string());
    const std::string caption = form.Label2.Caption();
    const std::string separator(1, platform::PathSeparator());
    const std::string last = Utf8(deep.filename().u8string());
    EXPECT_TRUE(caption.ends_with(separator + last)) << caption;
    EXPECT_NE(caption.find("..." + separator), std::string::npos) << caption;
    const int width = form.DirectoryListBox1.Bounds().Width;
    EXPECT_LE(form.Label2.TextWidth(caption), width);
    // One folder more, the one before the first shown, would not fit.
    const std::string full = deep.string();
    const std::size_t dots = caption.find("..." + separator);
    const std::string head = caption.substr(0, dots);
    const std::string tail = caption.substr(dots + 4);
    ASSERT_FALSE(head.empty()) << "the root stays while a folder can go: " << caption;
    ASSERT_TRUE(full.starts_with(head) && full.ends_with(separator + tail)) << caption;
    const std::string before = full.substr(0, full.size() - tail.size() - 1);
    const std::size_t folder = before.rfind(separator) + 1;
    const std::string longer =
        folder == head.size() ? full
                              : head + "..." + separator + before.substr(folder) + separator + tail;
    EXPECT_GT(form.Label2.TextWidth(longer), width) << longer;
}

TEST_F(WindowTest, TheButtonsTooltipNamesTheFolderItMixesInFull) {
    fs::path deep = session;
    for (const char* part : {"Campaign of the Long Winter", "Second Volume", "Chapter Eleven"}) {
        deep /= part;
    }
    fs::create_directories(deep / "Battle");
    const std::string mixes = std::string(mainform::MixesHint);
    TForm1 form;
    EXPECT_EQ(ToolTipOf(form.Button1), mixes + root.Path().string()) << "the start-up folder";
    EXPECT_EQ(ToolTipOf(form.Label2), "") << "the placeholder is no folder";
    form.DirectoryListBox1.OpenDirectory((deep / "Battle").string());
    EXPECT_EQ(ToolTipOf(form.Button1), mixes + (deep / "Battle").string());
    // Label2 shows it shortened: its tooltip has the whole path.
    ASSERT_NE(form.Label2.Caption(), (deep / "Battle").string());
    EXPECT_EQ(ToolTipOf(form.Label2), (deep / "Battle").string());
    // A single click only selects an entry: the folder mixed, and the tooltip, stay.
    form.DirectoryListBox1.SetSelectedIndex(0);
    EXPECT_EQ(ToolTipOf(form.Button1), mixes + (deep / "Battle").string());
    // A folder whose path fits has no tooltip on the label.
    form.DirectoryListBox1.OpenDirectory(session.string());
    EXPECT_EQ(ToolTipOf(form.Label2),
              form.Label2.Caption() == session.string() ? "" : session.string());
    EXPECT_EQ(ToolTipOf(form.Button1), mixes + session.string());
    const fs::path shortest = session.root_path();
    form.DirectoryListBox1.OpenDirectory(shortest.string());
    EXPECT_EQ(form.Label2.Caption(), shortest.string());
    EXPECT_EQ(ToolTipOf(form.Label2), "");
}

TEST_F(WindowTest, AFolderNameTooWideForTheListHasItsWholeNameAsTooltip) {
    const std::string longName = "The Campaign of the Long Winter, second volume, eleventh chapter";
    fs::create_directory(root / longName);
    TForm1 form;
    form.Show();
    const std::vector<std::string> entries = form.DirectoryListBox1.Entries();
    const auto row = [&entries](const std::string& name) {
        return static_cast<int>(std::find(entries.begin(), entries.end(), name) - entries.begin());
    };
    ASSERT_LT(row(longName), static_cast<int>(entries.size()));
    EXPECT_EQ(EntryToolTip(form, row(longName)), longName);
    EXPECT_EQ(EntryToolTip(form, row("Battle")), "") << "a name shown whole needs none";
    EXPECT_EQ(EntryToolTip(form, row(longName)), longName) << "and back to the long one";
}

TEST_F(WindowTest, FolderDirectlyUnderTheRootLosesItsSeparatorFirst) {
    const fs::path top =
        session.root_path() / ("traymixer-window-test-" + std::to_string(std::random_device{}()) +
                               "-with-a-name-long-enough-to-overflow");
    std::error_code error;
    fs::create_directory(top, error);
    if (error) {
        GTEST_SKIP() << "cannot make a folder under the root here";
    }
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(top.string());
    const std::string name = top.filename().string();
    EXPECT_EQ(form.Label2.Caption(), name) << "the whole name, without root or drive in front";
    fs::current_path(root.Path());
    fs::remove(top);
}

// Folder names that would act on a box or turn the text around, as each system lets a folder
// hold them (Windows takes no control character below DEL), with the words that show them.
struct TShownFolder {
    std::string Name;
    std::string Shown;
};
std::vector<TShownFolder> HostileFolderNames() {
    std::vector<TShownFolder> names = {
        {"rtl\xe2\x80\xaegpj.vct", "rtl<U+202E>gpj.vct"},
        {"\xe2\x81\xa6"
         "Battle\xc2\x85"
         "del\x7f",
         "<U+2066>Battle<U+0085>del<U+007F>"},
    };
    if (platform::PathSeparator() == '/') {
        names.insert(names.end(),
                     {{"x\nDone shuffling Session fake.", "x<U+000A>Done shuffling Session fake."},
                      {"Sess\x1b]0;pwned\x07\r", "Sess<U+001B>]0;pwned<U+0007><U+000D>"},
                      {"Win\\Lose", "Win\\Lose"}});
    }
    return names;
}

// Such a folder is listed, named on the label and in the button's tooltip, in the recovery's
// notice, the question and the notice of the run as what it is, and opened and mixed by its own
// name; a unit's name in the error box too.
TEST_F(WindowTest, FolderNamesAreShownAsWhatTheyAre) {
    const std::vector<TShownFolder> folders = HostileFolderNames();
    for (const TShownFolder& folder : folders) {
        fs::copy(session, root.Path() / Utf8Path(folder.Name));
        fs::create_directory(root.Path() / Utf8Path(folder.Name) / ".traymixer-journal");
    }
    TForm1 form;
    const std::vector<std::string> entries = form.DirectoryListBox1.Entries();
    const std::string separator(1, platform::PathSeparator());
    const std::string title = platform::TApplication::Instance().Title();
    for (const TShownFolder& folder : folders) {
        SCOPED_TRACE(folder.Shown);
        EXPECT_NE(std::find(entries.begin(), entries.end(), folder.Shown), entries.end())
            << "listed as shown";
        session = root.Path() / Utf8Path(folder.Name);
        const std::string path = root.Path().string() + separator + folder.Name;
        const std::string shownPath = root.Path().string() + separator + folder.Shown;
        platform::testing::ShownBoxes().clear();
        platform::testing::AnswerNextBoxes({true, true, true});
        form.DirectoryListBox1.OpenDirectory(path);
        EXPECT_EQ(form.DirectoryListBox1.Directory(), path) << "opened by its own name";
        EXPECT_EQ(fs::current_path(), session);
        const std::string caption = form.Label2.Caption();
        EXPECT_EQ(caption,
                  platform::MinimizeName(
                      shownPath, form.DirectoryListBox1.Bounds().Width,
                      [&form](std::string_view text) { return form.Label2.TextWidth(text); },
                      platform::PathSeparator(), platform::PathsHaveDrives()));
        EXPECT_TRUE(caption.ends_with(folder.Shown)) << caption;
        EXPECT_EQ(ToolTipOf(form.Label2), caption == shownPath ? "" : shownPath);
        EXPECT_EQ(ToolTipOf(form.Button1), std::string(mainform::MixesHint) + shownPath);
        form.Button1.Click();
        EXPECT_EQ(
            platform::testing::ShownBoxes(),
            (std::vector<TShownBox>{
                {TBoxKind::Notice, title,
                 "Session " + folder.Shown +
                     " held a folder, a link or another special file named "
                     ".traymixer-journal, where TrayMixer keeps the record of a run. Nothing "
                     "was changed; it was set aside as .traymixer-journal.foreign."},
                {TBoxKind::Confirmation, "Confirm",
                 "Are you sure you want to mix up the Holding Tray for session " + caption + "?"},
                {TBoxKind::Notice, title, "Done shuffling Session " + folder.Shown + "."}}));
        EXPECT_TRUE(Mixed());
    }
    // A unit of such a name, in the error box.
    WriteBytes(session / Utf8Path("rtl\xe2\x80\xaegpj.vct"), Bytes(1000, 0x22));
    form.DirectoryListBox1.OpenDirectory(root.Path().string());
    form.DirectoryListBox1.OpenDirectory(session.string());
    platform::testing::ShownBoxes().clear();
    platform::testing::AnswerNextBoxes({true, true});
    form.Button1.Click();
    EXPECT_EQ(platform::testing::ShownBoxes().back(),
              (TShownBox{TBoxKind::Error, title,
                         "Unit file rtl<U+202E>gpj.vct is 1000 bytes long, not one unit record of "
                         "1564 bytes."}));
}

// A deep path of such names is shortened as it is shown: it fits the list, loses folders from
// the front only, and keeps the last whole; its tooltip has the whole of it.
TEST_F(WindowTest, APathOfSuchNamesIsShortenedAsItIsShown) {
    std::vector<TShownFolder> parts = HostileFolderNames();
    parts.push_back({"Campaign of the Long Winter", "Campaign of the Long Winter"});
    fs::path deep = session;
    std::string shownPath = session.string();
    const std::string separator(1, platform::PathSeparator());
    for (const TShownFolder& part : parts) {
        deep /= Utf8Path(part.Name);
        shownPath += separator + part.Shown;
    }
    fs::create_directories(deep);
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(Utf8Name(deep));
    const std::string caption = form.Label2.Caption();
    EXPECT_TRUE(caption.ends_with(separator + parts.back().Shown)) << caption;
    EXPECT_NE(caption.find("..." + separator), std::string::npos) << caption;
    EXPECT_LE(form.Label2.TextWidth(caption), form.DirectoryListBox1.Bounds().Width);
    const std::string tail = caption.substr(caption.find("..." + separator) + 4);
    EXPECT_TRUE(shownPath.ends_with(separator + tail)) << caption;
    EXPECT_EQ(ToolTipOf(form.Label2), shownPath);
    EXPECT_EQ(mainform::SessionDir, caption);
}

TEST_F(WindowTest, MixWithYesDealsAndTellsWithCancelChangesNothing) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    const std::string title = platform::TApplication::Instance().Title();

    platform::testing::AnswerNextBoxes({false});
    form.Button1.Click();
    EXPECT_EQ(platform::testing::ShownBoxes(),
              (std::vector<TShownBox>{{TBoxKind::Confirmation, "Confirm",
                                       "Are you sure you want to mix up the Holding Tray for "
                                       "session " +
                                           Shown(form, session) + "?"}}));
    EXPECT_EQ(TakeSnapshot(session), before);

    platform::testing::ShownBoxes().clear();
    platform::testing::AnswerNextBoxes({true, true});
    form.Button1.Click();
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 2u);
    EXPECT_EQ(platform::testing::ShownBoxes()[1],
              (TShownBox{TBoxKind::Notice, title, "Done shuffling Session Battle."}));
    EXPECT_TRUE(Mixed());
    EXPECT_EQ(mainform::TrayPositions->Count(), 3u);
}

TEST_F(WindowTest, FailingRunShowsTheErrorBoxAndTheWindowGoesOn) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    MakeReadOnly(session / "b.vct");
    platform::testing::AnswerNextBoxes({true, true});
    form.Button1.Click();
    const std::string title = platform::TApplication::Instance().Title();
    EXPECT_EQ(platform::testing::ShownBoxes().back(),
              (TShownBox{TBoxKind::Error, title, "Cannot create file b.vct."}));
    EXPECT_EQ(TakeSnapshot(session), before);

    fs::permissions(session / "b.vct", fs::perms::owner_all);
    platform::testing::ShownBoxes().clear();
    platform::testing::AnswerNextBoxes({true, true});
    form.Button1.Click();
    EXPECT_EQ(platform::testing::ShownBoxes().back().Kind, TBoxKind::Notice);
    EXPECT_TRUE(Mixed());
}

// A window open on Battle, and "Other" beside it holding units of the same names: a folder that
// fails to open must leave everything as it was, or a run would mix Other's units.
class FolderFailureTest : public WindowTest {
protected:
    struct State {
        fs::path workingFolder;
        std::vector<std::string> entries;
        int selected = -1;
        std::string label;
        std::string sessionDir;
        std::vector<std::string> units;
        bool operator==(const State&) const = default;
        friend void PrintTo(const State& state, std::ostream* out) {
            *out << "working folder " << state.workingFolder << ", " << state.entries.size()
                 << " entries, entry " << state.selected << " selected, label \"" << state.label
                 << "\", session \"" << state.sessionDir << "\", " << state.units.size()
                 << " units";
        }
    };

    void SetUp() override {
        WindowTest::SetUp();
        for (const std::string name : {"a.vct", "b.vct"}) {
            fs::copy_file(session / name, other / name);
        }
        otherBefore = TakeSnapshot(other);
        form = std::make_unique<TForm1>();
        form->DirectoryListBox1.OpenDirectory(session.string());
        platform::testing::ShownBoxes().clear();
    }

    State Now() const {
        return {fs::current_path(),
                form->DirectoryListBox1.Entries(),
                form->DirectoryListBox1.SelectedIndex(),
                form->Label2.Caption(),
                mainform::SessionDir,
                ListedUnits(*form)};
    }

    // Opens Other as the user would; `posixReason` is how POSIX words the failure.
    void ExpectOpeningOtherChangesNothing(const std::string& posixReason) {
        const State was = Now();
        platform::testing::AnswerNextBoxes({true});
        platform::GuardedCall([&] { form->DirectoryListBox1.OpenDirectory(other.string()); });
        ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
        const TShownBox& box = platform::testing::ShownBoxes()[0];
        EXPECT_EQ(box.Kind, TBoxKind::Error);
        const std::string named = "Cannot open folder " + other.string() + ": ";
#ifdef _WIN32
        EXPECT_TRUE(box.Text.starts_with(named) && box.Text.size() > named.size() + 1) << box.Text;
        (void)posixReason;
#else
        EXPECT_EQ(box.Text, named + posixReason + ".");
#endif
        EXPECT_EQ(Now(), was);

        // The run still works on Battle, and on Battle only.
        platform::testing::AnswerNextBoxes({true, true});
        form->Button1.Click();
        EXPECT_EQ(platform::testing::ShownBoxes().back().Kind, TBoxKind::Notice);
        EXPECT_TRUE(Mixed());
        if (fs::exists(other)) {
            fs::permissions(other, fs::perms::owner_all);
            EXPECT_EQ(TakeSnapshot(other), otherBefore);
        }
    }

    fs::path other = root / "Other";
    Snapshot otherBefore;
    std::unique_ptr<TForm1> form;
};

TEST_F(FolderFailureTest, FolderGoneSinceTheListWasFilled) {
    fs::remove_all(other);
    ExpectOpeningOtherChangesNothing("No such file or directory");
}

TEST_F(FolderFailureTest, FolderThatCannotBeListed) {
    testing_support::RecordingHook hook;
    hook.Fail(platform::FileOp::ListFolder, 1, 1);
    ExpectOpeningOtherChangesNothing("Permission denied");
}

#ifndef _WIN32
// The real thing: a folder that can be entered but not read. Root reads it anyway, so ctest
// runs this case once more as an unprivileged user.
TEST_F(FolderFailureTest, FolderThatCanBeEnteredButNotRead) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may read any folder; the test's unprivileged run covers this";
    }
    fs::permissions(other, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec |
                               fs::perms::others_exec);
    ExpectOpeningOtherChangesNothing("Permission denied");
}
#endif

// A folder hidden as the system hides it: a leading dot, or the hidden attribute on Windows.
fs::path MakeHiddenFolder(const fs::path& parent) {
#ifdef _WIN32
    const fs::path folder = parent / "Saves";
    fs::create_directory(folder);
    ::SetFileAttributesA(folder.string().c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
    const fs::path folder = parent / ".saves";
    fs::create_directory(folder);
#endif
    return folder;
}

TEST_F(WindowTest, HiddenFoldersAreListedOnlyWhenAsked) {
    const fs::path hidden = MakeHiddenFolder(root.Path());
    const std::string name = hidden.filename().string();
    TForm1 form;
    const std::vector<std::string> plain = form.DirectoryListBox1.Entries();
    EXPECT_EQ(std::count(plain.begin(), plain.end(), name), 0);
    EXPECT_EQ(plain.back(), "Other");

    form.DirectoryListBox1.SetShowHidden(true);
    const std::vector<std::string> all = form.DirectoryListBox1.Entries();
    EXPECT_EQ(std::count(all.begin(), all.end(), name), 1);
    EXPECT_EQ(all.size(), plain.size() + 1);
    EXPECT_EQ(form.DirectoryListBox1.SelectedIndex(), static_cast<int>(plain.size()) - 3)
        << "still on the current folder";

    // Inside the hidden folder, the way down to it shows it whether hidden ones are shown or not.
    form.DirectoryListBox1.OpenDirectory(hidden.string());
    form.DirectoryListBox1.SetShowHidden(false);
    EXPECT_EQ(form.DirectoryListBox1.Entries().back(), name);
    EXPECT_EQ(fs::current_path(), hidden);
}

TEST_F(WindowTest, RefreshListsFoldersMadeOrRemovedMeanwhileAndKeepsTheSelection) {
    TForm1 form;
    platform::TDirectoryListBox& list = form.DirectoryListBox1;
    const std::vector<std::string> was = list.Entries();
    ASSERT_EQ(was.back(), "Other");
    const int current = static_cast<int>(was.size()) - 3;
    const auto selected = [&list] {
        const int index = list.SelectedIndex();
        return index < 0 ? std::string() : list.Entries().at(static_cast<std::size_t>(index));
    };
    list.SetSelectedIndex(static_cast<int>(was.size()) - 1);
    mainform::SessionDir = "untouched";

    // A folder that sorts first moves the selected one down a row: the selection follows it.
    fs::create_directory(root / "Armoury");
    list.Refresh();
    std::vector<std::string> now = was;
    now.insert(now.end() - 2, "Armoury");
    EXPECT_EQ(list.Entries(), now);
    EXPECT_EQ(selected(), "Other");
    EXPECT_EQ(list.Directory(), root.Path().string()) << "the open folder stays open";
    EXPECT_EQ(fs::current_path(), root.Path());
    EXPECT_EQ(mainform::SessionDir, "untouched") << "no change of folder";
    EXPECT_EQ(ListedUnits(form), std::vector<std::string>{});

    // The selected folder gone: the current one is selected.
    fs::remove(root / "Other");
    list.Refresh();
    EXPECT_EQ(list.Entries(), std::vector<std::string>(now.begin(), now.end() - 1));
    EXPECT_EQ(list.SelectedIndex(), current);

    // A folder that cannot be listed again leaves the list as it was.
    fs::create_directory(root / "Other");
    {
        RecordingHook hook;
        hook.Fail(platform::FileOp::ListFolder, 1, 1);
        EXPECT_THROW(list.Refresh(), platform::EInOutError);
    }
    EXPECT_EQ(list.Entries(), std::vector<std::string>(now.begin(), now.end() - 1));
    EXPECT_EQ(list.SelectedIndex(), current);
}

TEST_F(WindowTest, ButtonBeforeAnyFolderWorksOnTheStartUpDirectory) {
    fs::current_path(session);
    TForm1 form;
    platform::testing::AnswerNextBoxes({true, true});
    form.Button1.Click();
    const auto& boxes = platform::testing::ShownBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "Are you sure you want to mix up the Holding Tray for session ?");
    EXPECT_EQ(boxes[1].Text, "Done shuffling Session .");
    EXPECT_TRUE(Mixed());
}

// A folder the user gave the program to start in is named as one opened in the list: in Label2,
// the question and the notice; and a folder opened in the list afterwards takes its place.
TEST_F(WindowTest, GivenStartFolderIsNamedAsAFolderOpened) {
    fs::current_path(session);
    TForm1 form;
    form.NameGivenFolder();
    EXPECT_EQ(form.Label2.Caption(), Shown(form, session));
    EXPECT_EQ(mainform::SessionDir, Shown(form, session));
    platform::testing::AnswerNextBoxes({true, true});
    form.Button1.Click();
    const auto& boxes = platform::testing::ShownBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "Are you sure you want to mix up the Holding Tray for session " +
                                 Shown(form, session) + "?");
    EXPECT_EQ(boxes[1].Text, "Done shuffling Session Battle.");
    EXPECT_TRUE(Mixed());
    form.DirectoryListBox1.OpenDirectory((root / "Other").string());
    EXPECT_EQ(mainform::SessionDir, Shown(form, root / "Other"));
}

// Mixes the open folder and dies just before the n-th unit file is written, as a killed
// program would: the folder is left with its journal.
void InterruptRunAtWrite(TForm1& form, std::size_t write) {
    RecordingHook hook;
    hook.CrashAt(platform::FileOp::Write, write);
    platform::testing::AnswerNextBoxes({true});
    form.Button1.Click();
}

TEST_F(WindowTest, AnInterruptedRunIsUndoneWhenItsFolderIsOpenedAgain) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    InterruptRunAtWrite(form, 3);
    EXPECT_TRUE(fs::exists(session / journal::Journal));
    form.DirectoryListBox1.OpenDirectory((root / "Other").string());
    platform::testing::ShownBoxes().clear();
    platform::testing::AnswerNextBoxes({true});
    form.DirectoryListBox1.OpenDirectory(session.string());
    const std::string title = platform::TApplication::Instance().Title();
    EXPECT_EQ(platform::testing::ShownBoxes(),
              (std::vector<TShownBox>{{TBoxKind::Notice, title,
                                       "An interrupted mix of session Battle was undone: every "
                                       "unit is back where it was."}}));
    EXPECT_EQ(Difference(TakeSnapshot(session), before), "");
}

TEST_F(WindowTest, RecoveryThatCannotFinishShowsTheErrorBoxAndKeepsTheJournal) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    InterruptRunAtWrite(form, 2);
    form.DirectoryListBox1.OpenDirectory((root / "Other").string());
    platform::testing::ShownBoxes().clear();
    {
        // Another program holds every unit while the folder is opened again.
        std::vector<std::unique_ptr<HeldByOther>> held;
        for (const char* name : {"a.vct", "b.vct", "c.vct"}) {
            held.push_back(std::make_unique<HeldByOther>(session / name));
        }
        platform::testing::AnswerNextBoxes({true});
        platform::GuardedCall([&] { form.DirectoryListBox1.OpenDirectory(session.string()); });
    }
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].Kind, TBoxKind::Error);
    EXPECT_TRUE(platform::testing::ShownBoxes()[0].Text.starts_with(
        "An interrupted mix of session Battle could not be undone yet: Cannot open file "))
        << platform::testing::ShownBoxes()[0].Text;
    EXPECT_TRUE(platform::testing::ShownBoxes()[0].Text.ends_with(
        "Close the program that uses its files or free the disk, then open the folder again or "
        "press MIX 'EM UP."))
        << platform::testing::ShownBoxes()[0].Text;
    EXPECT_TRUE(fs::exists(session / journal::Journal));
    EXPECT_EQ(mainform::SessionDir, Shown(form, session)) << "the folder is open all the same";

    // The other program has let go: opening the open folder again, as the error says, recovers.
    platform::testing::ShownBoxes().clear();
    platform::testing::AnswerNextBoxes({true});
    form.DirectoryListBox1.OpenDirectory(session.string());
    EXPECT_EQ(platform::testing::ShownBoxes(),
              (std::vector<TShownBox>{{TBoxKind::Notice, platform::TApplication::Instance().Title(),
                                       "An interrupted mix of session Battle was undone: every "
                                       "unit is back where it was."}}));
    EXPECT_EQ(Difference(TakeSnapshot(session), before), "");

    // With no journal left, opening it again does nothing at all.
    platform::testing::ShownBoxes().clear();
    RecordingHook hook;
    form.DirectoryListBox1.OpenDirectory(session.string());
    EXPECT_TRUE(platform::testing::ShownBoxes().empty());
    EXPECT_TRUE(hook.Touching().empty());
}

// An undo history no deletion removes (a read-only a.vcu on Windows, an immutable one on Linux)
// never blocks the session: every press of MIX 'EM UP asks its question and deals, and the
// record the run before kept for it is told once, in a warning box, as a run that finished.
TEST_F(WindowTest, UndeletableUndoHistoryNeverBlocksARun) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    const std::string title = platform::TApplication::Instance().Title();
    const std::string denied = platform::InjectedErrorText(platform::InjectedError::AccessDenied);
    const TShownBox question{TBoxKind::Confirmation, "Confirm",
                             "Are you sure you want to mix up the Holding Tray for session " +
                                 Shown(form, session) + "?"};
    const TShownBox done{
        TBoxKind::Warning, title,
        "Done shuffling Session Battle. The undo history a.vcu could not be deleted (" + denied +
            "). The record of the run (.traymixer-journal) was kept: when the folder is next "
            "opened or MIX 'EM UP is pressed, TrayMixer tries once more to delete the undo "
            "histories of the units that still hold what the mix gave them."};
    const TShownBox left{TBoxKind::Warning, title,
                         "The last mix of session Battle had finished. The undo history a.vcu "
                         "could not be deleted (" +
                             denied +
                             ") and was left as it is. The record of the run "
                             "(.traymixer-journal) was removed; TrayMixer does not try again."};
    UndeletableFile hook("a.vcu");
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        WriteBytes(session / "b.vcu", Bytes{'u'}); // the game gave b an undo history again
        platform::testing::ShownBoxes().clear();
        platform::testing::AnswerNextBoxes({true, true, true});
        form.Button1.Click();
        const std::vector<TShownBox> expected = run == 1
                                                    ? std::vector<TShownBox>{question, done}
                                                    : std::vector<TShownBox>{left, question, done};
        EXPECT_EQ(platform::testing::ShownBoxes(), expected);
        EXPECT_TRUE(fs::exists(session / "a.vcu"));
        EXPECT_FALSE(fs::exists(session / "b.vcu"));
    }
    // Opened again: told once, the record let go; opened once more, nothing.
    form.DirectoryListBox1.OpenDirectory((root / "Other").string());
    platform::testing::ShownBoxes().clear();
    platform::testing::AnswerNextBoxes({true});
    form.DirectoryListBox1.OpenDirectory(session.string());
    EXPECT_EQ(platform::testing::ShownBoxes(), (std::vector<TShownBox>{left}));
    EXPECT_FALSE(fs::exists(session / journal::Journal));
    platform::testing::ShownBoxes().clear();
    form.DirectoryListBox1.OpenDirectory(session.string());
    EXPECT_TRUE(platform::testing::ShownBoxes().empty());
}

TEST_F(WindowTest, MixOnAFolderWithAJournalTellsTheRecoveryBeforeTheQuestion) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    InterruptRunAtWrite(form, 2);
    ASSERT_TRUE(fs::exists(session / journal::Journal));
    platform::testing::ShownBoxes().clear();
    platform::testing::AnswerNextBoxes({true, false});
    form.Button1.Click();
    const std::string title = platform::TApplication::Instance().Title();
    EXPECT_EQ(platform::testing::ShownBoxes(),
              (std::vector<TShownBox>{
                  {TBoxKind::Notice, title,
                   "An interrupted mix of session Battle was undone: every unit is back where it "
                   "was."},
                  {TBoxKind::Confirmation, "Confirm",
                   "Are you sure you want to mix up the Holding Tray for session " +
                       Shown(form, session) + "?"}}));
    EXPECT_EQ(Difference(TakeSnapshot(session), before), "") << "answered Cancel";
}

TEST_F(WindowTest, StartUpFolderIsRecoveredWhenTheWindowShows) {
    fs::current_path(session);
    WriteBytes(session / journal::Journal, Bytes{'?'});
    TForm1 form;
    EXPECT_TRUE(platform::testing::ShownBoxes().empty()) << "nothing before the window shows";
    platform::testing::AnswerNextBoxes({true});
    platform::GuardedCall(form.OnShow);
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].Text,
              "The record of the last run of session Battle (.traymixer-journal) is damaged, so "
              "what that run did could not be checked. Nothing was changed; the record was set "
              "aside as .traymixer-journal.damaged. No unit name can be read in it.");
    EXPECT_FALSE(fs::exists(session / journal::Journal));
}

TEST_F(WindowTest, RootFolderNamesAnEmptySession) {
    TForm1 form;
    const std::string root = session.root_path().string();
    form.DirectoryListBox1.OpenDirectory(root);
    EXPECT_EQ(mainform::SessionDir, root);
    platform::testing::AnswerNextBoxes({true, true});
    form.Button1.Click();
    EXPECT_EQ(platform::testing::ShownBoxes().back().Text, "Done shuffling Session .");
}

TEST_F(WindowTest, PoolLivesFromCreateToDestroy) {
    {
        TForm1 form;
        ASSERT_NE(mainform::TrayPositions, nullptr);
        form.DirectoryListBox1.OpenDirectory(session.string());
        platform::testing::AnswerNextBoxes({true, true, true, true});
        form.Button1.Click();
        form.Button1.Click();
    }
    EXPECT_EQ(mainform::TrayPositions, nullptr);
}

// A run that fails tells it in the real error box: the stop icon, the application's title, the
// message and OK.
TEST_F(WindowTest, RealErrorBoxShowsTheStopIconAndTheMessage) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    fs::remove(session / "c.vct");
    platform::testing::AnswerNextBoxes({true});
    const std::optional<TRealBox> box = RealBoxShownBy([&form] { form.Button1.Click(); });
    ASSERT_TRUE(box) << "no real box came up";
    EXPECT_EQ(box->icon, TBoxIcon::Stop);
    EXPECT_EQ(box->title, platform::TApplication::Instance().Title());
    EXPECT_EQ(box->text, "Cannot open file c.vct.");
    EXPECT_EQ(box->buttons, std::vector<std::string>{"OK"});
}

// The real warning notice: the warning icon, the application's title, OK; a path in a long text
// is never cut in two where a space will do, and the box breaks no line again itself, which
// would cut a path after a slash; the box is fixed in size and asks for no minimise or maximise
// button.
TEST_F(WindowTest, RealWarningBoxShowsTheIconAndKeepsAPathWhole) {
    const TForm1 form;
    const std::string separator(1, platform::PathSeparator());
    const std::string home = platform::PathsHaveDrives() ? "C:\\users\\player" : "/home/player";
    const std::string campaign = home + separator + "Sessions" + separator + "Campaign";
    const std::string rodir = "Winter" + separator + "RODir";
    const std::string path = campaign + " of the Long " + rodir;
    const std::string said =
        "TrayMixer cannot keep its record of the run in the folder of session RODir, " + path +
        ": Permission denied. Make the folder writable, or copy the session to a folder of "
        "yours, and mix it there.";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"the path in the text", said},
#ifdef _WIN32
        // The Windows box widens to keep a word wider than half the screen whole (the Qt box
        // breaks it, as a long file name), and the path comes again below it.
        {"the path again after a wide word", said + " " + std::string(120, 'x') + " " + path + "."},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::testing::ShownBoxes().clear();
        const std::optional<TRealBox> box =
            RealBoxShownBy([&c] { platform::WarningDialog(c.text); });
        ASSERT_TRUE(box) << "no real box came up";
        EXPECT_EQ(box->icon, TBoxIcon::Warning);
        EXPECT_EQ(box->title, platform::TApplication::Instance().Title());
        EXPECT_EQ(box->buttons, std::vector<std::string>{"OK"});
        // Lines end only where a space was.
        std::string flat = box->text;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        EXPECT_EQ(flat, c.text);
        // Each part of the path between its spaces lies on one line.
        for (std::size_t start = 0; start <= box->text.size();) {
            const std::size_t end = std::min(box->text.find('\n', start), box->text.size());
            const std::string line = box->text.substr(start, end - start);
            for (const std::string& part : {campaign, rodir}) {
                if (line.find(part.substr(0, 6)) != std::string::npos) {
                    EXPECT_NE(line.find(part), std::string::npos) << line;
                }
            }
            start = end + 1;
        }
        EXPECT_FALSE(box->wrapsItsText) << "the box's own wrapping, which cuts paths, not needed";
        EXPECT_TRUE(box->fixedSize);
        EXPECT_FALSE(box->minimiseButton);
        EXPECT_FALSE(box->maximiseButton);
        EXPECT_TRUE(box->closeButton);
        ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
        EXPECT_EQ(
            platform::testing::ShownBoxes().back(),
            (TShownBox{TBoxKind::Warning, platform::TApplication::Instance().Title(), c.text}));
    }
}

} // namespace
