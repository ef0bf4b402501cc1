// What the Qt backend of the main window does with its own widgets: fonts and text boxes, keys,
// and the real message boxes.
#include "platform/forms/qt/qt_impl.h"
#include "tests/support/recording_hook.h"
#include "tests/window/window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace window_testing;

QWidget* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == "Tavrel Holding Tray Mixer") {
            return widget;
        }
    }
    return nullptr;
}

// The window's directory list: the one list shown (the file list is hidden).
QListWidget* DirectoryList(QWidget* window) {
    for (QListWidget* candidate : window->findChildren<QListWidget*>()) {
        if (candidate->isVisible()) {
            return candidate;
        }
    }
    return nullptr;
}

// How many pixels two grabs of one rectangle differ in.
int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return differing;
}

} // namespace

std::string window_testing::ToolTipOf(const platform::TControl& control) {
    return control.impl().widget->toolTip().toStdString();
}

std::string window_testing::EntryToolTip(TForm1& form, int row) {
    const auto* list = static_cast<QListWidget*>(form.DirectoryListBox1.impl().widget.data());
    return list->item(row)->toolTip().toStdString();
}

namespace {

// The main window on the screen, made from the folder the test is in then (the one that holds
// the session, unless a test's own fixture goes elsewhere first), with the widgets that keys,
// clicks and drops go to.
class ShownWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        BeforeTheWindow();
        form.emplace();
        form->Show();
        window = MainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        list = DirectoryList(window);
        ASSERT_NE(list, nullptr);
        button = window->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
    }
    // What the folders hold, or where the test is, when the window first lists them.
    virtual void BeforeTheWindow() {}

    std::optional<TForm1> form;
    QWidget* window = nullptr;
    QListWidget* list = nullptr;   // the directory list
    QPushButton* button = nullptr; // MIX 'EM UP
};

// With a hidden folder beside the session.
class HiddenFolderTest : public ShownWindowTest {
protected:
    void BeforeTheWindow() override { fs::create_directory(root / ".saves"); }
};

// Started in the session's folder, some levels down.
class StartedInTheSessionTest : public ShownWindowTest {
protected:
    void BeforeTheWindow() override { fs::current_path(session); }
};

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

TEST_F(ShownWindowTest, KeyboardOpensAFolder) {
    // Down from the current folder to its first subfolder, "Battle": Space opens nothing, Enter
    // opens it.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(form->DirectoryListBox1.Directory(), root.Path().string());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(form->DirectoryListBox1.Directory(), session.string());
    EXPECT_EQ(mainform::SessionDir, Shown(*form, session));
    // Opening the current folder again does nothing.
    mainform::SessionDir = "untouched";
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(mainform::SessionDir, "untouched");
    // On MIX 'EM UP, Enter (either key) and Space press it: three questions, each cancelled.
    QTest::keyClick(list, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button) << "Tab moves to the button";
    platform::testing::AnswerNextBoxes({false, false, false});
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 3u);
}

TEST_F(HiddenFolderTest, CtrlHShowsAndHidesHiddenFolders) {
    auto hiddenShown = [this] {
        const std::vector<std::string> entries = form->DirectoryListBox1.Entries();
        return std::count(entries.begin(), entries.end(), ".saves") == 1;
    };
    EXPECT_FALSE(hiddenShown());
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(hiddenShown());
    // Wherever the focus is in the window.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_H, Qt::ControlModifier);
    EXPECT_FALSE(hiddenShown());
}

// Drags the paths over the window and drops them there, as the file manager does; whether the
// window took the drag.
bool DropOn(QWidget* window, const std::vector<fs::path>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& path : paths) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    }
    data.setUrls(urls);
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

TEST_F(ShownWindowTest, AFolderDroppedOnTheWindowIsOpenedAsEnterOpensIt) {
    EXPECT_TRUE(DropOn(window, {session / ""})) << "a folder, even with a separator after it";
    EXPECT_EQ(form->DirectoryListBox1.Directory(), session.string());
    EXPECT_EQ(fs::current_path(), session);
    EXPECT_EQ(mainform::SessionDir, Shown(*form, session));
    EXPECT_EQ(ListedUnits(*form).size(), 4u);
    // Two at once are refused at the drag; a file is taken and refused with the error box.
    EXPECT_FALSE(DropOn(window, {root / "Other", root / "Battle"}));
    platform::testing::AnswerNextBoxes({true});
    EXPECT_TRUE(DropOn(window, {session / "a.vct"}));
    EXPECT_EQ(form->DirectoryListBox1.Directory(), session.string());
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes().back().Kind, platform::TBoxKind::Error);
    // While a run works, a drop is refused as a click is.
    {
        const platform::TBusy busy;
        EXPECT_FALSE(DropOn(window, {root / "Other"}));
    }
    EXPECT_EQ(form->DirectoryListBox1.Directory(), session.string());
}

TEST_F(ShownWindowTest, CtrlQClosesTheWindow) {
    QTest::keyClick(button, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ShownWindowTest, F5ListsTheFoldersAgainWhereverTheFocusIs) {
    const auto listed = [this](const std::string& name) {
        const std::vector<std::string> entries = form->DirectoryListBox1.Entries();
        return std::count(entries.begin(), entries.end(), name) == 1;
    };
    fs::create_directory(root / "Armoury");
    EXPECT_FALSE(listed("Armoury")) << "not until asked";
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F5);
    EXPECT_TRUE(listed("Armoury"));
    fs::create_directory(root / "Barracks");
    button->setFocus();
    QTest::keyClick(button, Qt::Key_F5);
    EXPECT_TRUE(listed("Barracks"));
}

TEST_F(ShownWindowTest, TheListDrawsTheWayDownAsOpenFoldersAndMarksItsFocus) {
    const int current = form->DirectoryListBox1.SelectedIndex();
    ASSERT_EQ(list->count(), current + 3) << "the way down, then Battle and Other";
    const auto image = [this](int row) {
        return list->item(row)->icon().pixmap(list->iconSize()).toImage();
    };
    for (int row = 1; row <= current; ++row) {
        EXPECT_EQ(image(row), image(0)) << "open, as the root: row " << row;
    }
    EXPECT_NE(image(current + 1), image(0)) << "a subfolder is drawn closed";
    EXPECT_EQ(image(current + 2), image(current + 1));

    // The current entry looks different with the focus in the list than without it.
    const QRect entry = list->visualItemRect(list->item(current));
    list->setFocus();
    QApplication::processEvents();
    const QImage focused = list->viewport()->grab(entry).toImage();
    button->setFocus();
    QApplication::processEvents();
    const QImage unfocused = list->viewport()->grab(entry).toImage();
    EXPECT_NE(focused, unfocused);
}

// The keyboard's dotted frame lies round the entry as it is drawn, indented, as the Windows list
// draws its own: never across the indentation to the list's edge, where a dark theme shows the
// frame's light dots on its dark ground. In the desktop's palette and in a dark one.
TEST_F(StartedInTheSessionTest, TheFocusFrameLiesRoundTheIndentedEntryOnly) {
    const int current = form->DirectoryListBox1.SelectedIndex();
    ASSERT_GT(current, 1) << "an entry some levels down";
    QPalette dark = list->palette();
    dark.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xec));
    dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    for (const QPalette& palette : {list->palette(), dark}) {
        list->setPalette(palette);
        const QRect entry = list->visualItemRect(list->item(current));
        const int indent = Scaled(8) * current;
        const QRect indentation(entry.left(), entry.top(), indent, entry.height());
        const QRect indented = entry.adjusted(indent, 0, 0, 0);
        const auto grab = [this](const QRect& r) { return list->viewport()->grab(r).toImage(); };
        button->setFocus();
        QApplication::processEvents();
        const QImage bare = grab(indentation);
        const QImage bareEntry = grab(indented);
        list->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(DifferingPixels(grab(indentation), bare), 0)
            << "the indentation as it was without the focus";
        EXPECT_GT(DifferingPixels(grab(indented), bareEntry), 0) << "the entry framed";
    }
}

// Counts the paint events the window's widgets get.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(ShownWindowTest, ARunShowsTheBusyCursorKeepsPaintingAndTakesNoInput) {
    form->DirectoryListBox1.OpenDirectory(session.string());
    PaintCounter counter;
    qApp->installEventFilter(&counter);

    // At the first unit written the user presses Space on MIX 'EM UP, clicks it and closes the
    // window, and part of the window needs painting; the run goes on a while.
    testing_support::RecordingHook hook;
    int paintsBefore = 0;
    hook.At(platform::FileOp::Write, 1, [&](const std::string&) {
        paintsBefore = counter.paints;
        QCoreApplication::postEvent(
            button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
        QCoreApplication::postEvent(
            button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::postEvent(window, new QCloseEvent);
        window->update();
        platform::testing::NextPulseAtOnce();
    });
    const QCursor* cursor = nullptr;
    Qt::CursorShape shape = Qt::ArrowCursor;
    int paintsDuring = 0;
    hook.At(platform::FileOp::Write, 2, [&](const std::string&) {
        cursor = QApplication::overrideCursor();
        shape = cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
        paintsDuring = counter.paints - paintsBefore;
    });
    // And again while the undo histories go.
    int paintsAtDelete = 0;
    int paintsWhileDeleting = 0;
    hook.At(platform::FileOp::Delete, 1, [&](const std::string&) {
        paintsAtDelete = counter.paints;
        window->update();
        platform::testing::NextPulseAtOnce();
    });
    hook.At(platform::FileOp::Delete, 2,
            [&](const std::string&) { paintsWhileDeleting = counter.paints - paintsAtDelete; });
    // Spare answers: a press that got through would be answered Cancel, not hang the test.
    platform::testing::AnswerNextBoxes({true, true, false, false, false});
    form->Button1.Click();
    qApp->removeEventFilter(&counter);
    EXPECT_GT(paintsWhileDeleting, 0) << "the window painted while the undo histories went";

    EXPECT_NE(cursor, nullptr) << "a busy cursor during the run";
    EXPECT_EQ(shape, Qt::WaitCursor);
    EXPECT_GT(paintsDuring, 0) << "the window painted during the run";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back after the run";
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 2u) << "the question and the notice only";
    EXPECT_TRUE(Mixed());
    EXPECT_TRUE(window->isVisible()) << "the close during the run was ignored";
    // Input works again once the run is over.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 3u);
}

// Started in a folder whose run had committed, the window is painted first; then, while the
// run is finished unit by unit, it shows the busy cursor, repaints between two units and takes
// no click; the notice comes last.
TEST_F(WindowTest, RecoveryAtStartUpPaintsFirstAndIsBusyAsARun) {
    WriteMoreUnits(60);
    LeaveCommittedRun();
    TForm1 form;
    QWidget* window = MainWindow();
    QPushButton* button = window->findChild<QPushButton*>();
    PaintCounter counter;
    window->installEventFilter(&counter);
    testing_support::RecordingHook hook;
    int paintsAtFirstUnit = -1;
    hook.At(platform::FileOp::WholePlainRead, 1,
            [&](const std::string&) { paintsAtFirstUnit = counter.paints; });
    int paintsBefore = 0;
    hook.At(platform::FileOp::WholePlainRead, 10, [&](const std::string&) {
        paintsBefore = counter.paints;
        // Queued, as a person's click is.
        const QPointF middle(button->width() / 2.0, button->height() / 2.0);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QCoreApplication::postEvent(
                button,
                new QMouseEvent(type, middle, button->mapToGlobal(middle), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        }
        QCoreApplication::postEvent(window, new QCloseEvent);
        window->update();
        platform::testing::NextPulseAtOnce();
    });
    Qt::CursorShape shape = Qt::ArrowCursor;
    int paintsDuring = 0;
    hook.At(platform::FileOp::WholePlainRead, 11, [&](const std::string&) {
        const QCursor* cursor = QApplication::overrideCursor();
        shape = cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
        paintsDuring = counter.paints - paintsBefore;
    });
    // The notice answered; a click that got through would ask the question, answered Cancel.
    platform::testing::AnswerNextBoxes({true, false});
    // The program's own start: OnShow once the window is painted, then the window closed.
    form.OnShow = [&form] {
        form.FormShow();
        form.Close();
    };
    platform::TApplication::Instance().Run(form);
    window->removeEventFilter(&counter);

    EXPECT_GT(paintsAtFirstUnit, 0) << "the window was painted before the first unit";
    EXPECT_EQ(shape, Qt::WaitCursor) << "the busy cursor while units are recovered";
    EXPECT_GT(paintsDuring, 0) << "a repaint between two units recovered";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back after";
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u)
        << "the notice only: the click started nothing";
    EXPECT_EQ(platform::testing::ShownBoxes().back().Kind, platform::TBoxKind::Notice);
    EXPECT_FALSE(fs::exists(session / ".traymixer-journal"));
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

} // namespace

std::optional<TRealBox> window_testing::RealBoxShownBy(const std::function<void()>& show) {
    std::optional<TRealBox> read;
    AnswerRealBox([&read](QMessageBox& box) {
        const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        if (label == nullptr) {
            ADD_FAILURE() << "the box has no label of its text";
        }
        const Qt::WindowFlags flags = box.windowFlags();
        read = TRealBox{
            .title = box.windowTitle().toStdString(),
            .icon = box.icon() == QMessageBox::NoIcon     ? TBoxIcon::None
                    : box.icon() == QMessageBox::Question ? TBoxIcon::Question
                    : box.icon() == QMessageBox::Warning  ? TBoxIcon::Warning
                    : box.icon() == QMessageBox::Critical ? TBoxIcon::Stop
                                                          : TBoxIcon::Other,
            .text = box.text().toStdString(),
            .buttons = {},
            .wrapsItsText = label == nullptr || label->wordWrap(),
            .fixedSize = box.minimumSize() == box.maximumSize(),
            .minimiseButton = (flags & Qt::WindowMinimizeButtonHint) != 0,
            .maximiseButton = (flags & Qt::WindowMaximizeButtonHint) != 0,
            .closeButton = (flags & Qt::WindowCloseButtonHint) != 0,
        };
        for (const QString& caption : ButtonTexts(box)) {
            read->buttons.push_back(caption.toStdString());
        }
        box.buttons()[0]->click();
    });
    show();
    return read;
}

namespace {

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
        // In the window's font, text and buttons.
        const QFontInfo windowFont(MainWindow()->font());
        for (const QWidget* part :
             {static_cast<const QWidget*>(&box), static_cast<const QWidget*>(box.buttons()[0])}) {
            EXPECT_EQ(QFontInfo(part->font()).family().toStdString(),
                      windowFont.family().toStdString());
            EXPECT_EQ(QFontInfo(part->font()).pixelSize(), windowFont.pixelSize());
        }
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

// A window manager cuts a title that does not fit beside its frame's buttons ("Tra... er").
TEST_F(WindowTest, RealBoxesAreWideEnoughForTheirTitle) {
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    for (const TBoxCase& c : Boxes) {
        int width = 0;
        int needed = 0;
        AnswerRealBox([&](QMessageBox& box) {
            width = box.frameGeometry().width();
            // The title, and at least three buttons of 20 pixels beside it.
            needed = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + Scaled(3 * 20);
            box.buttons()[0]->click();
        });
        c.show();
        EXPECT_GT(needed, Scaled(60)) << c.box;
        EXPECT_GE(width, needed) << c.box;
    }
}

// Every character of a long name on the screen: its lines, as the box's label holds and draws
// them, each within the label, the label and the box within the screen's work area, and no
// empty line. Run again at twice the pixels (window_long_names_2x_test).
TEST_F(WindowTest, RealBoxesShowEveryCharacterOfALongName) {
    for (const TLongNameBox& c : LongNameBoxes()) {
        bool looked = false;
        AnswerRealBox([&](QMessageBox& box) {
            looked = true;
            // Once the box has its size and has been centred, as a person first sees it.
            QRect settled;
            while (settled != box.frameGeometry()) {
                settled = box.frameGeometry();
                QTest::qWait(100);
            }
            const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
            ASSERT_NE(label, nullptr) << c.box;
            const QString shown = label->text();
            EXPECT_EQ(Characters(shown.toStdString()), Characters(c.text)) << c.box;
            const QStringList lines = shown.split('\n');
            const QFontMetrics metrics = label->fontMetrics();
            const int width = label->contentsRect().width();
            for (const QString& line : lines) {
                EXPECT_FALSE(line.trimmed().isEmpty()) << c.box << ": an empty line";
                EXPECT_LE(metrics.horizontalAdvance(line), width)
                    << c.box << ": " << line.toStdString() << " runs out of its label";
            }
            // As tall as the label lays these lines out (as it draws them): no line more.
            const int needed = metrics
                                   .boundingRect(QRect(0, 0, width, 1 << 20),
                                                 Qt::AlignLeft | Qt::TextWordWrap, shown)
                                   .height();
            EXPECT_GE(label->contentsRect().height(), needed) << c.box;
            EXPECT_LT(label->contentsRect().height(), needed + metrics.height())
                << c.box << ": room for " << lines.size() << " lines only";
            // Within the screen's width (a small screen at twice the pixels has not the height
            // for so many lines).
            const QRect area = box.screen()->availableGeometry();
            const QRect labelOnScreen(label->mapToGlobal(QPoint(0, 0)), label->size());
            for (const QRect& part : {labelOnScreen, box.frameGeometry()}) {
                EXPECT_GE(part.left(), area.left()) << c.box;
                EXPECT_LE(part.right(), area.right()) << c.box;
            }
            EXPECT_LE(labelOnScreen.right(), box.geometry().right()) << c.box;
            box.buttons()[0]->click();
        });
        c.show(c.text);
        EXPECT_TRUE(looked) << c.box;
    }
}

TEST_F(WindowTest, EscapeOnTheRealQuestionCancels) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    AnswerRealBox([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    form.Button1.Click();
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 1u) << "no notice";
    EXPECT_EQ(TakeSnapshot(session), before);
}

// Later rows of the layout lie above earlier ones and hide what they cover, as the Win32 build
// clips its siblings: a last folder name long enough to run under Label4 leaves its pixels as
// they were.
TEST_F(ShownWindowTest, LaterRowsLieAboveEarlierOnesAndHideWhatTheyCover) {
    const fs::path longSession =
        root / "The Campaign of the Long Winter, second volume, eleventh chapter, the last stand";
    fs::create_directory(longSession);

    // The file list, never shown, is no child of the window.
    std::vector<TNamedControl> controls;
    for (const TNamedControl& c : NamedControls(*form)) {
        if (c.name != "FileListBox1") {
            controls.push_back(c);
        }
    }
    std::vector<std::string_view> stacked; // bottom first, as the window keeps its children
    for (const QObject* child : window->children()) {
        for (const auto& [control, name] : controls) {
            if (child == control.impl().widget.data()) {
                stacked.push_back(name);
            }
        }
    }
    std::vector<std::string_view> rows;
    for (const auto& row : mainform::Form1Layout) {
        if (std::any_of(controls.begin(), controls.end(),
                        [&](const auto& c) { return c.name == row.Name; })) {
            rows.push_back(row.Name);
        }
    }
    EXPECT_EQ(stacked, rows);

    const QWidget* label2 = form->Label2.impl().widget.data();
    const QRect label4 = form->Label4.impl().widget->geometry();
    form->DirectoryListBox1.OpenDirectory(session.string());
    ASSERT_FALSE(label2->geometry().intersects(label4)) << "a short name stays clear of Label4";
    const QImage alone = window->grab(label4).toImage();
    form->DirectoryListBox1.OpenDirectory(longSession.string());
    ASSERT_EQ(form->Label2.Caption(), longSession.filename().string());
    ASSERT_TRUE(label2->geometry().intersects(label4)) << "the long name runs under Label4";
    EXPECT_EQ(DifferingPixels(window->grab(label4).toImage(), alone), 0);
}

// As a screen reader is readerList the window: a frame, and folders that open. The AT-SPI test
// reads the same over the bus.
TEST_F(ShownWindowTest, ScreenReadersAreToldAFrameAndFoldersThatOpen) {
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name).toStdString(), Row("Form1").Text);

    QAccessibleInterface* readerList = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(readerList, nullptr);
    const std::vector<std::string> entries = form->DirectoryListBox1.Entries();
    ASSERT_EQ(readerList->childCount(), static_cast<int>(entries.size()));
    int battle = -1;
    for (int i = 0; i < readerList->childCount(); ++i) {
        QAccessibleInterface* entry = readerList->child(i);
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->role(), QAccessible::ListItem) << i;
        EXPECT_EQ(entry->text(QAccessible::Name).toStdString(), entries[i]);
        EXPECT_EQ(entry->parent(), readerList) << i;
        EXPECT_EQ(readerList->indexOfChild(entry), i);
        ASSERT_NE(entry->actionInterface(), nullptr) << i;
        EXPECT_EQ(entry->actionInterface()->actionNames(), QStringList{"Open folder"}) << i;
        if (entries[i] == "Battle") {
            battle = i;
        }
    }
    ASSERT_GE(battle, 0);
    readerList->child(battle)->actionInterface()->doAction("Open folder");
    EXPECT_EQ(form->DirectoryListBox1.Directory(), root.Path().string()) << "once it is answered";
    QCoreApplication::processEvents();
    EXPECT_EQ(form->DirectoryListBox1.Directory(), session.string());
    EXPECT_EQ(mainform::SessionDir, Shown(*form, session));
    // The list refilled, the entries tell what the rows show now.
    const std::vector<std::string> now = form->DirectoryListBox1.Entries();
    ASSERT_EQ(readerList->childCount(), static_cast<int>(now.size()));
    for (int i = 0; i < readerList->childCount(); ++i) {
        EXPECT_EQ(readerList->child(i)->text(QAccessible::Name).toStdString(), now[i]);
    }
}

TEST_F(ShownWindowTest, WindowCannotBeMadeSmallerThanItsDesign) {
    const QSize designed(Scaled(mainform::FormClientWidth), Scaled(mainform::FormClientHeight));
    EXPECT_EQ(window->minimumSize(), designed);
    window->resize(designed.width() / 2, designed.height() / 2);
    EXPECT_EQ(window->size(), designed) << "MIX 'EM UP is never cut off";
}

} // namespace
