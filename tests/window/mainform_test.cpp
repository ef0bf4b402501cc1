#include "platform/files.h"
#include "platform/forms/minimize_name.h"
#include "session/unit_record.h"
#include "tests/support/session_fixture.h"
#include "window/layout.h"
#include "window/mainform.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using mainform::TForm1;
using platform::TBoxKind;
using platform::TShownBox;

int Scaled(int design) {
    return static_cast<int>(std::lround(design * platform::ScreenScale()));
}

const mainform::TLayoutRow& Row(std::string_view name) {
    for (const auto& row : mainform::Form1Layout) {
        if (row.Name == name) {
            return row;
        }
    }
    throw std::logic_error("no row " + std::string(name));
}

platform::TBounds ScaledBounds(const platform::TBounds& b) {
    return {Scaled(b.Left), Scaled(b.Top), Scaled(b.Width), Scaled(b.Height)};
}

QWidget* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == "Tavrel Holding Tray Mixer") {
            return widget;
        }
    }
    return nullptr;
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

TEST_F(WindowTest, EveryControlStandsAsTheLayoutSays) {
    TForm1 form;
    EXPECT_EQ(form.Caption(), Row("Form1").Text);
    EXPECT_GE(form.ClientBounds().Width, Scaled(mainform::FormClientWidth));
    EXPECT_GE(form.ClientBounds().Height, Scaled(mainform::FormClientHeight));
    const std::string family = form.FontFamily();
    EXPECT_TRUE(family == "MS Sans Serif" || family == "Liberation Sans") << family;

    const struct {
        const platform::TControl& control;
        std::string_view name;
    } controls[] = {
        {form.DirectoryListBox1, "DirectoryListBox1"},
        {form.Button1, "Button1"},
        {form.Label1, "Label1"},
        {form.Label2, "Label2"},
        {form.FileListBox1, "FileListBox1"},
        {form.Label3, "Label3"},
        {form.Label4, "Label4"},
    };
    for (const auto& [control, name] : controls) {
        const auto& row = Row(name);
        const platform::TBounds bounds = control.Bounds();
        EXPECT_EQ(bounds.Left, Scaled(row.Bounds.Left)) << name;
        EXPECT_EQ(bounds.Top, Scaled(row.Bounds.Top)) << name;
        if (!row.AutoSize) {
            EXPECT_EQ(bounds, ScaledBounds(row.Bounds)) << name;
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

// Every text fits the box the layout gives it, in the font the window really uses.
TEST_F(WindowTest, EveryTextFitsItsBox) {
    TForm1 form;
    QWidget* window = MainWindow();
    ASSERT_NE(window, nullptr);
    for (QLabel* label : window->findChildren<QLabel*>()) {
        const auto name = [&]() -> std::string_view {
            for (const auto& row : mainform::Form1Layout) {
                if (label->text().toStdString() == row.Text) {
                    return row.Name;
                }
            }
            return {};
        }();
        ASSERT_FALSE(name.empty()) << label->text().toStdString();
        const platform::TBounds box = ScaledBounds(Row(name).Bounds);
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(box.Width), box.Height) << name;
        } else {
            EXPECT_LE(label->sizeHint().width(), box.Width) << name;
            EXPECT_LE(label->sizeHint().height(), box.Height) << name;
        }
    }
    const QPushButton* button = window->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width());
}

TEST_F(WindowTest, StartsAtTheWorkingDirectoryWithItsChainAndSubfolders) {
    fs::current_path(session);
    TForm1 form;
    const std::vector<std::string> entries = form.DirectoryListBox1.Entries();
    std::vector<std::string> chain = {"/"};
    for (const auto& part : fs::relative(session, "/")) {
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
    EXPECT_EQ(form.Label2.Caption(), session.string());
    EXPECT_EQ(mainform::SessionDir, session.string());
    EXPECT_EQ(fs::current_path(), session);
    EXPECT_EQ(ListedUnits(form), (std::vector<std::string>{"a.vct", "b.vct", "c.vct", "off.vct"}));
}

TEST_F(WindowTest, KeyboardOpensAFolder) {
    TForm1 form;
    form.Show();
    QWidget* window = MainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QListWidget* list = nullptr;
    for (QListWidget* candidate : window->findChildren<QListWidget*>()) {
        if (candidate->isVisible()) {
            list = candidate; // the directory list; the file list is hidden
        }
    }
    ASSERT_NE(list, nullptr);
    // Down from the current folder to its first subfolder, "Battle", and Enter.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(form.DirectoryListBox1.Directory(), session.string());
    EXPECT_EQ(mainform::SessionDir, session.string());
    // Opening the current folder again does nothing.
    mainform::SessionDir = "untouched";
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(mainform::SessionDir, "untouched");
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
    EXPECT_TRUE(caption.ends_with("/Battle")) << caption;
    EXPECT_NE(caption.find(".../"), std::string::npos) << caption;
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

TEST_F(WindowTest, FolderDirectlyUnderTheRootLosesItsSeparatorFirst) {
    const fs::path top = "/traymixer-window-test-" + std::to_string(::getpid()) +
                         "-with-a-name-long-enough-to-overflow";
    std::error_code error;
    fs::create_directory(top, error);
    if (error) {
        GTEST_SKIP() << "cannot make a folder under the root here";
    }
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(top.string());
    const std::string name = top.filename().string();
    EXPECT_EQ(form.Label2.Caption(), name) << "the whole name, without '/' in front";
    fs::current_path(root.Path());
    fs::remove(top);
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
                                           session.string() + "?"}}));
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
    fs::permissions(session / "b.vct", fs::perms::owner_read);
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

TEST_F(WindowTest, FolderThatCannotBeEnteredShowsTheErrorBoxAndTheListStays) {
    TForm1 form;
    const std::vector<std::string> entries = form.DirectoryListBox1.Entries();
    fs::remove_all(root / "Other");
    // The user opens "Other", which has gone since the list was filled.
    platform::testing::AnswerNextBoxes({true});
    platform::GuardedCall([&] { form.DirectoryListBox1.OpenDirectory((root / "Other").string()); });
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].Text, "I/O error 2.");
    EXPECT_EQ(form.DirectoryListBox1.Entries(), entries);
    EXPECT_EQ(fs::current_path(), root.Path());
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

TEST_F(WindowTest, RootFolderNamesAnEmptySession) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory("/");
    EXPECT_EQ(mainform::SessionDir, "/");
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

// Presses a button of the next modal box, once it is up, after checking what it shows.
void AnswerRealBox(std::function<void(QMessageBox&)> check) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        check(*box);
    });
    timer->start(20);
}

QStringList ButtonTexts(const QMessageBox& box) {
    QStringList texts;
    for (const QAbstractButton* button : box.buttons()) {
        texts << button->text();
    }
    return texts;
}

TEST_F(WindowTest, RealBoxesAskAndTell) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    const QString title = QString::fromStdString(platform::TApplication::Instance().Title());
    bool asked = false;
    bool told = false;
    AnswerRealBox([&](QMessageBox& box) {
        asked = true;
        EXPECT_EQ(box.windowTitle(), "Confirm");
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        EXPECT_EQ(ButtonTexts(box), (QStringList{"&Yes", "Cancel"}));
        EXPECT_EQ(box.defaultButton()->text(), "&Yes");
        EXPECT_EQ(box.escapeButton()->text(), "Cancel");
        EXPECT_LT(box.buttons()[0]->x(), box.buttons()[1]->x()) << "Yes stands first";
        AnswerRealBox([&](QMessageBox& notice) {
            told = true;
            EXPECT_EQ(notice.windowTitle(), title);
            EXPECT_EQ(notice.icon(), QMessageBox::NoIcon);
            EXPECT_EQ(notice.text(), "Done shuffling Session Battle.");
            EXPECT_EQ(ButtonTexts(notice), QStringList{"OK"});
            QTest::keyClick(&notice, Qt::Key_Return);
        });
        QTest::keyClick(&box, Qt::Key_Return); // the default button
    });
    form.Button1.Click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(told);
    EXPECT_TRUE(Mixed());
}

TEST_F(WindowTest, EscapeOnTheRealQuestionCancels) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    AnswerRealBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    form.Button1.Click();
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 1u) << "no notice";
    EXPECT_EQ(TakeSnapshot(session), before);
}

TEST_F(WindowTest, RealErrorBoxShowsTheStopIconAndTheMessage) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    fs::remove(session / "c.vct");
    platform::testing::AnswerNextBoxes({true});
    bool shown = false;
    AnswerRealBox([&](QMessageBox& box) {
        shown = true;
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_EQ(box.windowTitle().toStdString(), platform::TApplication::Instance().Title());
        EXPECT_EQ(box.text(), "Cannot open file c.vct.");
        EXPECT_EQ(ButtonTexts(box), QStringList{"OK"});
        box.buttons()[0]->click();
    });
    form.Button1.Click();
    EXPECT_TRUE(shown);
}

} // namespace
