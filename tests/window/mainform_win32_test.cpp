// What the Win32 backend of the main window does with its own windows: fonts and text boxes,
// keys and tab order, and the real dialogs, found and answered on the window's own thread.
#include "platform/forms/win32/win32_impl.h"
#include "platform/forms/win32/win32_taskbar.h"
#include "tests/support/recording_hook.h"
#include "tests/window/progress_runs.h"
#include "tests/window/window_fixture.h"

#include <algorithm>
#include <cctype>
#include <commctrl.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <shellapi.h>
#include <shlobj.h>
#include <utility>

namespace {

using namespace window_testing;

// Runs what the window has been sent, as the message loop would.
void Pump(platform::TForm& form) {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        platform::win32::DispatchFor(form, message);
    }
}

std::vector<HWND> Children(HWND parent, const char* windowClass) {
    std::vector<HWND> found;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {};
        ::GetClassNameA(child, name, sizeof name);
        if (::lstrcmpiA(name, windowClass) == 0) {
            found.push_back(child);
        }
    }
    return found;
}

std::vector<std::string> ButtonTexts(HWND box) {
    std::vector<HWND> buttons = Children(box, "Button");
    std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) {
        RECT ra{};
        RECT rb{};
        ::GetWindowRect(a, &ra);
        ::GetWindowRect(b, &rb);
        return ra.left < rb.left;
    });
    std::vector<std::string> texts;
    for (HWND button : buttons) {
        texts.push_back(platform::win32::WindowText(button));
    }
    return texts;
}

bool HasIcon(HWND box) {
    for (HWND label : Children(box, "Static")) {
        if ((::GetWindowLongA(label, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            return true;
        }
    }
    return false;
}

std::string StaticTexts(HWND box) {
    std::string texts;
    for (HWND label : Children(box, "Static")) {
        texts += platform::win32::WindowText(label);
    }
    return texts;
}

std::string DefaultButtonText(HWND box) {
    const auto reply = static_cast<DWORD>(::SendMessageA(box, DM_GETDEFID, 0, 0));
    return HIWORD(reply) == DC_HASDEFID
               ? platform::win32::WindowText(::GetDlgItem(box, LOWORD(reply)))
               : std::string();
}

// The system's own conversion, beside the program's.
std::wstring SystemUtf16(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(
        CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
        static_cast<int>(wide.size()))));
    return wide;
}

// A text's width in `font` as the system measures its characters.
int ExtentOf(HFONT font, const std::wstring& text) {
    const HDC dc = ::GetDC(nullptr);
    const HGDIOBJ previous = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(nullptr, dc);
    return size.cx;
}

std::wstring WideTextOf(HWND window) {
    wchar_t text[1024] = {};
    ::SendMessageW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
    return text;
}

// Presses a key in the box the way a person would: through the dialog's own keyboard handling.
void PressKey(HWND box, WPARAM key) {
    const HWND focus = ::GetFocus();
    ::PostMessageA(focus != nullptr && ::IsChild(box, focus) ? focus : box, WM_KEYDOWN, key, 0);
}

// Once the next modal box is up, checks it and answers it, from a timer on this thread.
std::function<void(HWND)> pendingCheck;

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
    char name[32] = {};
    ::GetClassNameA(window, name, sizeof name);
    if (::IsWindowVisible(window) && std::string(name) == "#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK LookForBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr || !pendingCheck) {
        return;
    }
    ::KillTimer(nullptr, timer);
    const std::function<void(HWND)> check = std::move(pendingCheck);
    pendingCheck = nullptr;
    check(box);
}

void AnswerRealBox(std::function<void(HWND)> check) {
    pendingCheck = std::move(check);
    ::SetTimer(nullptr, 0, 20, LookForBox);
}

// Which of the system's icons the box shows beside its text.
TBoxIcon IconOf(HWND box) {
    for (HWND label : Children(box, "Static")) {
        if ((::GetWindowLongA(label, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
            continue;
        }
        const auto shown = reinterpret_cast<HICON>(::SendMessageA(label, STM_GETICON, 0, 0));
        for (const auto& [id, icon] :
             {std::pair{IDI_QUESTION, TBoxIcon::Question},
              std::pair{IDI_EXCLAMATION, TBoxIcon::Warning}, std::pair{IDI_HAND, TBoxIcon::Stop}}) {
            if (shown == ::LoadIconA(nullptr, id)) {
                return icon;
            }
        }
        return TBoxIcon::Other;
    }
    return TBoxIcon::None;
}

// Whether the static that holds the box's text breaks its lines again itself.
bool WrapsItsText(HWND box) {
    for (HWND label : Children(box, "Static")) {
        const LONG kind = ::GetWindowLongA(label, GWL_STYLE) & SS_TYPEMASK;
        if (kind != SS_ICON && kind != SS_LEFTNOWORDWRAP) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<TRealBox> window_testing::RealBoxShownBy(const std::function<void()>& show) {
    std::optional<TRealBox> read;
    AnswerRealBox([&read](HWND box) {
        const LONG style = ::GetWindowLongA(box, GWL_STYLE);
        read = TRealBox{
            .title = platform::win32::WindowText(box),
            .icon = IconOf(box),
            .text = StaticTexts(box),
            .buttons = ButtonTexts(box),
            .wrapsItsText = WrapsItsText(box),
            .fixedSize = (style & WS_THICKFRAME) == 0,
            .minimiseButton = (style & WS_MINIMIZEBOX) != 0,
            .maximiseButton = (style & WS_MAXIMIZEBOX) != 0,
            .closeButton = (style & WS_SYSMENU) != 0,
        };
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    show();
    return read;
}

std::string window_testing::ToolTipOf(const platform::TControl& control) {
    const HWND tooltip = control.impl().owner->impl().tooltip;
    if (tooltip == nullptr) {
        return "";
    }
    // Read through the wide call: the ANSI one gives the first 80 characters only.
    wchar_t text[1024] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = control.impl().owner->impl().hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(control.impl().hwnd);
    if (::SendMessageW(tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) == 0) {
        return "";
    }
    tool.lpszText = text;
    ::SendMessageW(tooltip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    char utf8[4096] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

std::string window_testing::EntryToolTip(TForm1& form, int row) {
    const HWND list = form.DirectoryListBox1.impl().hwnd;
    RECT item{};
    ::SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    ::SendMessageA(list, WM_MOUSEMOVE, 0,
                   MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2));
    return ToolTipOf(form.DirectoryListBox1);
}

namespace {

// A run asked for at another DPI (wine_dpi_test.sh) really has the screen at it.
TEST_F(WindowTest, ScreenIsAtTheDpiAsked) {
    const char* asked = std::getenv("TRAYMIXER_TEST_DPI");
    if (asked == nullptr) {
        GTEST_SKIP() << "no DPI asked for";
    }
    const HDC screen = ::GetDC(nullptr);
    EXPECT_EQ(::GetDeviceCaps(screen, LOGPIXELSY), std::atoi(asked));
    ::ReleaseDC(nullptr, screen);
    EXPECT_EQ(Scaled(96), std::atoi(asked));
}

// The library whose window procedure a control's class has.
HMODULE ClassLibrary(const platform::TControl& control) {
    wchar_t name[32] = {};
    ::GetClassNameW(control.impl().hwnd, name, 32);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    HMODULE library = nullptr;
    if (::GetClassInfoExW(nullptr, name, &windowClass)) {
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                 GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(windowClass.lpfnWndProc), &library);
    }
    return library;
}

// The manifest brings the themed controls of common controls 6, so the layout's figures, which
// the other tests check, are checked on those: the button answers a message only that library's
// buttons know, and the labels and lists are of the same library.
TEST_F(WindowTest, ControlsAreThoseOfCommonControls6) {
    TForm1 form;
    SIZE ideal{};
    EXPECT_TRUE(::SendMessageA(form.Button1.impl().hwnd, BCM_GETIDEALSIZE, 0,
                               reinterpret_cast<LPARAM>(&ideal)));
    EXPECT_GT(ideal.cx, 0);
    const HMODULE library = ClassLibrary(form.Button1);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library, ::GetModuleHandleA("user32.dll"));
    EXPECT_EQ(ClassLibrary(form.Label1), library);
    EXPECT_EQ(ClassLibrary(form.FileListBox1), library);
    EXPECT_EQ(ClassLibrary(form.DirectoryListBox1), library);
}

// Every text fits the box the layout gives it, in the font the window really uses.
TEST_F(WindowTest, EveryTextFitsItsBox) {
    TForm1 form;
    EXPECT_EQ(form.FontFamily(), "MS Sans Serif") << "Wine's fonts are in the prefix";
    for (const platform::TLabel* label : {&form.Label1, &form.Label2, &form.Label3, &form.Label4}) {
        const platform::TBounds box = label->Bounds();
        const HWND window = label->impl().hwnd;
        const bool wraps = (::GetWindowLongA(window, GWL_STYLE) & SS_TYPEMASK) != SS_LEFTNOWORDWRAP;
        const SIZE needed = platform::win32::MeasureText(platform::win32::FontOf(window),
                                                         label->Caption(), wraps ? box.Width : 0);
        EXPECT_LE(needed.cx, box.Width) << label->Caption();
        EXPECT_LE(needed.cy, box.Height) << label->Caption();
        EXPECT_LE(box.Left + box.Width, form.ClientBounds().Width) << label->Caption();
    }
    const SIZE caption = platform::win32::MeasureText(
        platform::win32::FontOf(form.Button1.impl().hwnd), form.Button1.Caption());
    EXPECT_LE(caption.cx, form.Button1.Bounds().Width);
}

// Where controls overlap, the one the layout creates later lies above and the one below paints
// nothing there: a long folder name in Label2 runs under Label4, whose third line stays whole.
TEST_F(WindowTest, ControlsAreClippedByTheirSiblings) {
    TForm1 form;
    std::vector<HWND> topDown;
    for (HWND child = ::GetWindow(form.impl().hwnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        EXPECT_NE(::GetWindowLongA(child, GWL_STYLE) & WS_CLIPSIBLINGS, 0)
            << platform::win32::WindowText(child);
        topDown.push_back(child);
    }
    const auto depth = [&topDown](const platform::TControl& control) {
        return std::find(topDown.begin(), topDown.end(), control.impl().hwnd) - topDown.begin();
    };
    // The layout's order of creation, from the bottom up.
    const platform::TControl* created[] = {&form.Label2,       &form.Label1,
                                           &form.Label3,       &form.Label4,
                                           &form.FileListBox1, &form.DirectoryListBox1,
                                           &form.Button1};
    for (std::size_t i = 1; i < std::size(created); ++i) {
        EXPECT_LT(depth(*created[i]), depth(*created[i - 1])) << "row " << i << " lies above";
    }
    // A name wider than the list overlaps Label4 from below.
    const fs::path longName = root / "A folder whose name is far wider than the list of folders";
    fs::create_directory(longName);
    form.DirectoryListBox1.OpenDirectory(longName.string());
    RECT label2 = platform::win32::BoundsInParent(form.Label2.impl().hwnd);
    const RECT label4 = platform::win32::BoundsInParent(form.Label4.impl().hwnd);
    RECT overlap{};
    EXPECT_TRUE(::IntersectRect(&overlap, &label2, &label4)) << "the case the order is for";
}

// The folder glyphs grow with the rows, as the rows grow with the screen's DPI: the list's first
// row, drawn into a bitmap of our own, holds a glyph about as wide as the row is high.
TEST_F(WindowTest, FolderGlyphsGrowWithTheRows) {
    TForm1 form;
    const HWND list = form.DirectoryListBox1.impl().hwnd;
    RECT row{};
    ASSERT_NE(::SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)), LB_ERR);
    EXPECT_EQ(row.bottom - row.top, Scaled(16));
    RECT client{};
    ::GetClientRect(list, &client);
    const HDC screen = ::GetDC(nullptr);
    const HDC dc = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    ::ReleaseDC(nullptr, screen);
    const HGDIOBJ previous = ::SelectObject(dc, bitmap);
    ::SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    // The glyph's outline colour, in the first row.
    int left = client.right;
    int right = -1;
    for (int y = row.top; y < row.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            if (::GetPixel(dc, x, y) == RGB(130, 100, 20)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ::SelectObject(dc, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ASSERT_GE(right, left) << "a folder glyph is drawn";
    EXPECT_GE(right - left + 1, Scaled(14)) << "the glyph is " << right - left + 1 << " wide";
    EXPECT_LE(right - left + 1, Scaled(16));
}

// The keys as a person presses them, which go where the focus is: the window has to stay the
// active one while its messages run. Wine's desktop has one foreground for every program on it,
// and a window test running beside takes it whenever it shows a window or a box, leaving this
// window inactive and its focus on nothing (a Tab, an Enter or a Space on the button then lands
// nowhere). So tests of this suite are run alone (tests/CMakeLists.txt).
class KeyboardFocusTest : public WindowTest {};

TEST_F(KeyboardFocusTest, KeyboardOpensAFolderAndPressesTheButton) {
    TForm1 form;
    form.Show();
    const HWND window = form.impl().hwnd;
    const HWND list = form.DirectoryListBox1.impl().hwnd;
    EXPECT_EQ(::GetFocus(), list) << "the list is first in the tab order";
    EXPECT_EQ(::GetNextDlgTabItem(window, list, FALSE), form.Button1.impl().hwnd);
    // Down from the current folder to its first subfolder, "Battle": Space opens nothing, Enter
    // opens it.
    ::PostMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
    ::PostMessageA(list, WM_CHAR, ' ', 0);
    ::PostMessageA(list, WM_KEYUP, VK_SPACE, 0);
    Pump(form);
    EXPECT_EQ(form.DirectoryListBox1.Directory(), root.Path().string());
    ::PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
    Pump(form);
    EXPECT_EQ(form.DirectoryListBox1.Directory(), session.string());
    EXPECT_EQ(mainform::SessionDir, Shown(form, session));
    // Opening the current folder again does nothing.
    mainform::SessionDir = "untouched";
    ::PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
    Pump(form);
    EXPECT_EQ(mainform::SessionDir, "untouched");
    // Tab to MIX 'EM UP; Enter and Space press it (the question is answered Cancel).
    const HWND button = form.Button1.impl().hwnd;
    ::PostMessageA(list, WM_KEYDOWN, VK_TAB, 0);
    Pump(form);
    EXPECT_EQ(::GetFocus(), button);
    platform::testing::AnswerNextBoxes({false, false});
    ::PostMessageA(button, WM_KEYDOWN, VK_RETURN, 0);
    Pump(form);
    ::PostMessageA(button, WM_KEYDOWN, VK_SPACE, 0);
    ::PostMessageA(button, WM_KEYUP, VK_SPACE, 0);
    Pump(form);
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 2u) << "two questions asked";
}

// What the shell sends a window a file or folder is dropped on: the paths, each ended by a
// zero, and one zero more; in UTF-16 as Explorer sends them, or in the code page as older
// programs do.
void DropOn(HWND window, const std::vector<fs::path>& paths, bool wide = false) {
    std::string names;
    for (const fs::path& path : paths) {
        if (wide) {
            const std::wstring name = path.wstring() + L'\0';
            names.append(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(wchar_t));
        } else {
            names += path.string() + '\0';
        }
    }
    names.append(wide ? sizeof(wchar_t) : 1, '\0');
    const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + names.size());
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = wide ? TRUE : FALSE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size());
    ::GlobalUnlock(memory);
    ::SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

TEST_F(WindowTest, AFolderDroppedOnTheWindowIsOpenedAsEnterOpensIt) {
    TForm1 form;
    form.Show();
    const HWND window = form.impl().hwnd;
    EXPECT_NE(::GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0) << "it takes drops";
    DropOn(window, {session});
    EXPECT_EQ(form.DirectoryListBox1.Directory(), session.string());
    EXPECT_EQ(mainform::SessionDir, Shown(form, session));
    EXPECT_EQ(ListedUnits(form).size(), 4u);
    // Two at once open nothing; a file is refused with the error box.
    DropOn(window, {root / "Other", root / "Battle"});
    EXPECT_EQ(form.DirectoryListBox1.Directory(), session.string());
    platform::testing::AnswerNextBoxes({true});
    DropOn(window, {session / "a.vct"});
    EXPECT_EQ(form.DirectoryListBox1.Directory(), session.string());
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes().back().Kind, platform::TBoxKind::Error);
    // While a run works, a drop does nothing, as a click.
    {
        const platform::TBusy busy;
        DropOn(window, {root / "Other"});
    }
    EXPECT_EQ(form.DirectoryListBox1.Directory(), session.string());
    // Explorer's drop of folders named outside the code page.
    for (const TUnicodeName& unicode : UnicodeNames) {
        const fs::path folder = root.Path() / fs::path(std::u8string(unicode.Utf8));
        fs::create_directory(folder);
        DropOn(window, {folder}, true);
        EXPECT_EQ(form.DirectoryListBox1.Directory(),
                  root.Path().string() + "\\" + Utf8(unicode.Utf8));
        EXPECT_EQ(fs::current_path(), folder);
    }
}

TEST_F(WindowTest, CtrlQClosesTheWindow) {
    TForm1 form;
    form.Show();
    const HWND button = form.Button1.impl().hwnd;
    ::SetFocus(button);
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    ::PostMessageA(button, WM_KEYDOWN, 'Q', 0);
    Pump(form);
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    EXPECT_FALSE(::IsWindowVisible(form.impl().hwnd));
}

// With the manifest's UTF-8 code page, a folder named outside any one code page is listed as it
// is named, opens from the list and is mixed.
TEST_F(WindowTest, FolderOutsideTheCodePageOpensFromTheListAndMixes) {
    ASSERT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8)) << "the manifest's code page is honoured";
    const std::u8string u8name = u8"\u0141\u00f3d\u017a \u03a9mega"; // Łódź Ωmega
    const std::string name(u8name.begin(), u8name.end());
    session = root.Path() / fs::path(u8name);
    fs::create_directory(session);
    WriteUnit("a.vct", 10, 20, 0);
    WriteUnit("b.vct", 30, 40, 2);
    WriteUnit("c.vct", 50, 60, 5);
    WriteUnit("off.vct", 1, 2, 1);
    before = TakeSnapshot(session);
    TForm1 form;
    form.Show();
    const std::vector<std::string> entries = form.DirectoryListBox1.Entries();
    const auto entry = std::find(entries.begin(), entries.end(), name);
    ASSERT_NE(entry, entries.end()) << "listed by its own name";
    // Chosen and opened as a person does, with the arrow keys' selection and Enter.
    form.DirectoryListBox1.SetSelectedIndex(static_cast<int>(entry - entries.begin()));
    ::PostMessageA(form.DirectoryListBox1.impl().hwnd, WM_KEYDOWN, VK_RETURN, 0);
    Pump(form);
    EXPECT_EQ(form.DirectoryListBox1.Directory(), root.Path().string() + "\\" + name);
    EXPECT_EQ(fs::current_path(), session);
    EXPECT_EQ(form.Label2.Caption(), Shown(form, session));
    EXPECT_EQ(ListedUnits(form), (std::vector<std::string>{"a.vct", "b.vct", "c.vct", "off.vct"}));
    platform::testing::AnswerNextBoxes({true, true});
    form.Button1.Click();
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 2u);
    EXPECT_EQ(platform::testing::ShownBoxes()[1].Text, "Done shuffling Session " + name + ".");
    EXPECT_TRUE(Mixed());
}

// Names outside any code page: the list holds them in UTF-16 as drawn, the label shows them,
// the measure counts characters, not bytes, and a box shows them.
TEST_F(WindowTest, NamesOutsideTheCodePageAreHeldShownAndMeasuredAsCharacters) {
    for (const TUnicodeName& unicode : UnicodeNames) {
        fs::create_directory(root.Path() / fs::path(std::u8string(unicode.Utf8)));
    }
    TForm1 form;
    form.Show();
    const HWND list = form.DirectoryListBox1.impl().hwnd;
    const HFONT font = platform::win32::FontOf(form.Label2.impl().hwnd);
    std::vector<std::wstring> rows;
    for (int row = 0; row < ::SendMessageW(list, LB_GETCOUNT, 0, 0); ++row) {
        wchar_t text[512] = {};
        ASSERT_LT(::SendMessageW(list, LB_GETTEXTLEN, row, 0), 512);
        ::SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
        rows.emplace_back(text);
    }
    for (const TUnicodeName& unicode : UnicodeNames) {
        const std::string name = Utf8(unicode.Utf8);
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(rows.begin(), rows.end(), unicode.Wide), rows.end())
            << "the list draws the characters it holds";
        EXPECT_EQ(platform::win32::MeasureText(font, name).cx, ExtentOf(font, unicode.Wide));
        EXPECT_EQ(form.Label2.TextWidth(name), ExtentOf(font, unicode.Wide));
        form.DirectoryListBox1.OpenDirectory(root.Path().string() + "\\" + name);
        const std::wstring shown = WideTextOf(form.Label2.impl().hwnd);
        EXPECT_TRUE(shown.ends_with(std::wstring(L"\\") + unicode.Wide)) << form.Label2.Caption();
        EXPECT_EQ(shown, SystemUtf16(form.Label2.Caption()));
        bool seen = false;
        AnswerRealBox([&](HWND box) {
            seen = true;
            std::wstring texts;
            for (HWND label : Children(box, "Static")) {
                texts += WideTextOf(label);
            }
            EXPECT_EQ(texts, std::wstring(L"Done shuffling Session ") + unicode.Wide + L".");
            PressKey(box, VK_RETURN);
        });
        platform::NoticeDialog("Done shuffling Session " + name + ".");
        EXPECT_TRUE(seen);
    }
    // A long CJK path loses folders from its front by the system's widths of its characters.
    const fs::path deep = LongCjkPath(root.Path());
    fs::create_directories(deep);
    form.DirectoryListBox1.OpenDirectory(deep.string());
    const std::string expected = platform::MinimizeName(
        deep.string(), form.DirectoryListBox1.Bounds().Width,
        [font](std::string_view text) { return ExtentOf(font, SystemUtf16(std::string(text))); },
        '\\', true);
    EXPECT_NE(expected, deep.string()) << "the path is long enough to be shortened";
    EXPECT_EQ(form.Label2.Caption(), expected);
    EXPECT_EQ(WideTextOf(form.Label2.impl().hwnd), SystemUtf16(expected));
}

// Sets a standard handle of the process for as long as it lives.
class StandardHandle {
public:
    StandardHandle(DWORD which, HANDLE handle) : which_(which), previous_(::GetStdHandle(which)) {
        ::SetStdHandle(which_, handle);
    }
    StandardHandle(const StandardHandle&) = delete;
    StandardHandle& operator=(const StandardHandle&) = delete;
    ~StandardHandle() { ::SetStdHandle(which_, previous_); }

private:
    DWORD which_;
    HANDLE previous_;
};

// What the command line's answer writes on the standard handle `which` when it is a pipe, as
// cmd.exe's redirection gives it; the bytes read back.
std::string WrittenToPipe(DWORD which, const std::function<void()>& answer) {
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    if (!::CreatePipe(&reading, &writing, nullptr, 1 << 16)) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    {
        const StandardHandle given(which, writing);
        answer();
    }
    ::CloseHandle(writing);
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(reading, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    ::CloseHandle(reading);
    return bytes;
}

// The usage, the version and the command line's errors go to the stream the program was given,
// in UTF-8 with the system's line ends, and no box shows; with no stream and no console to
// attach to (started from Explorer), a box shows them instead.
TEST_F(WindowTest, CommandLineAnswersGoWhereTheProgramWasStartedFrom) {
    const std::string usage =
        "Usage: TrayMixer [/? | /version | --help | --version | DIR]\nSecond line\n";
    const std::string folder = Utf8(UnicodeNames[3].Utf8);
    EXPECT_EQ(WrittenToPipe(STD_OUTPUT_HANDLE, [&] { platform::CommandLineAnswer(usage); }),
              "Usage: TrayMixer [/? | /version | --help | --version | DIR]\r\nSecond line\r\n");
    EXPECT_EQ(WrittenToPipe(
                  STD_ERROR_HANDLE,
                  [&] { platform::CommandLineError("TrayMixer", "Cannot open folder " + folder); }),
              "TrayMixer: Cannot open folder " + folder + "\r\n");
    EXPECT_TRUE(platform::testing::ShownBoxes().empty()) << "no box beside the stream";

    if (::GetConsoleWindow() == nullptr && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        ::FreeConsole();
        GTEST_SKIP() << "started from a console: the answers go there";
    }
    platform::testing::AnswerNextBoxes({true, true});
    {
        const StandardHandle noOutput(STD_OUTPUT_HANDLE, nullptr);
        const StandardHandle noError(STD_ERROR_HANDLE, nullptr);
        platform::CommandLineAnswer(usage);
        platform::CommandLineError("TrayMixer", "Unknown option /x");
    }
    // The test's application object is the one again once the boxes' own has gone.
    const std::string title = platform::TApplication::Instance().Title();
    EXPECT_EQ(platform::testing::ShownBoxes(),
              (std::vector<platform::TShownBox>{
                  {platform::TBoxKind::Notice, title, usage.substr(0, usage.size() - 1)},
                  {platform::TBoxKind::Error, title, "Unknown option /x."}}));
}

// "TrayMixer.exe /? > NUL" in a batch file: NUL is a character device, not a console, and what
// is written there is told as asked: no box waits for a person, nor does the answer go to a
// console instead.
TEST_F(WindowTest, CommandLineAnswersWrittenToNulGoThere) {
    if (::GetConsoleWindow() == nullptr && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        ::FreeConsole();
        GTEST_SKIP() << "started from a console: the box this guards against would not show";
    }
    const std::unique_ptr<void, decltype(&::CloseHandle)> nul(
        ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr),
        &::CloseHandle);
    const HANDLE opened = nul.get();
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    ASSERT_EQ(::GetFileType(opened), static_cast<DWORD>(FILE_TYPE_CHAR));
    // Answered, should they come, so that the test never waits.
    platform::testing::AnswerNextBoxes({true, true});
    {
        const StandardHandle output(STD_OUTPUT_HANDLE, opened);
        const StandardHandle error(STD_ERROR_HANDLE, opened);
        platform::CommandLineAnswer(
            "Usage: TrayMixer [/? | /version | --help | --version | DIR]\n");
        platform::CommandLineError("TrayMixer", "Unknown option --bogus (see TrayMixer /?)");
    }
    EXPECT_TRUE(platform::testing::ShownBoxes().empty()) << "no box for what NUL took";
}

// A program of the window's kind typed at cmd.exe's prompt has no console of its own and no
// streams on Windows: its answer goes to the console of cmd.exe, which it attaches to. Run so by
// wine_console_test.sh, which reads that console; under Wine a program started there is
// given cmd.exe's console instead, so the test leaves it first.
TEST_F(WindowTest, CommandLineAnswerAttachesToTheConsoleItWasStartedFrom) {
    const char* answer = std::getenv("TRAYMIXER_TEST_CONSOLE_ANSWER");
    if (answer == nullptr) {
        GTEST_SKIP() << "run from cmd.exe's console by wine_console_test.sh";
    }
    ASSERT_TRUE(::FreeConsole()) << "started in a console";
    {
        const StandardHandle noOutput(STD_OUTPUT_HANDLE, nullptr);
        platform::CommandLineAnswer(std::string(answer) + "\n");
    }
    // Back in the console, for the report of the tests.
    const bool attached = ::AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    EXPECT_TRUE(platform::testing::ShownBoxes().empty()) << "no box beside the console";
    EXPECT_TRUE(attached);
}

// A folder on another drive than the one the program started on is shown from that drive's
// root down, whether the list starts there or opens it, and the list goes back to the first
// drive as well.
TEST_F(WindowTest, FolderOnAnotherDriveIsShownFromItsRoot) {
    const std::string home = root.Path().string();
    // Wine's Z: is the whole Unix file system, a drive of its own beside C:.
    char drives[256] = {};
    ::GetLogicalDriveStringsA(sizeof drives, drives);
    std::string other;
    for (const char* drive = drives; *drive != '\0'; drive += std::strlen(drive) + 1) {
        if (::GetDriveTypeA(drive) == DRIVE_FIXED &&
            std::toupper(drive[0]) != std::toupper(home[0])) {
            other = drive;
            break;
        }
    }
    if (other.empty()) {
        GTEST_SKIP() << "no second fixed drive here";
    }
    {
        // Started there, as a folder given on the command line starts it.
        fs::current_path(other);
        const TForm1 started;
        EXPECT_EQ(started.DirectoryListBox1.Directory(), other);
        const std::vector<std::string> entries = started.DirectoryListBox1.Entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front(), other);
        fs::current_path(root.Path());
    }
    TForm1 form;
    form.Show();
    form.DirectoryListBox1.OpenDirectory(other);
    std::vector<std::string> entries = form.DirectoryListBox1.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), other) << "the other drive's root heads the list";
    EXPECT_EQ(form.DirectoryListBox1.Directory(), other);
    EXPECT_TRUE(platform::SameDirectory(platform::GetCurrentDir(), other));
    form.DirectoryListBox1.OpenDirectory(session.string());
    entries = form.DirectoryListBox1.Entries();
    EXPECT_EQ(entries.front(), home.substr(0, 3));
    EXPECT_EQ(ListedUnits(form), (std::vector<std::string>{"a.vct", "b.vct", "c.vct", "off.vct"}));
}

TEST_F(WindowTest, CtrlHShowsAndHidesHiddenFolders) {
    const fs::path hidden = root / "Saves";
    fs::create_directory(hidden);
    ::SetFileAttributesA(hidden.string().c_str(), FILE_ATTRIBUTE_HIDDEN);
    TForm1 form;
    form.Show();
    auto hiddenShown = [&form] {
        const std::vector<std::string> entries = form.DirectoryListBox1.Entries();
        return std::count(entries.begin(), entries.end(), "Saves") == 1;
    };
    // Ctrl held down as the keyboard state says, H pressed on the control with the focus.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    auto pressCtrlH = [&form, &keys](HWND target) {
        keys[VK_CONTROL] = 0x80;
        ::SetKeyboardState(keys);
        ::PostMessageA(target, WM_KEYDOWN, 'H', 0);
        Pump(form);
        keys[VK_CONTROL] = 0;
        ::SetKeyboardState(keys);
    };
    EXPECT_FALSE(hiddenShown());
    pressCtrlH(form.DirectoryListBox1.impl().hwnd);
    EXPECT_TRUE(hiddenShown());
    pressCtrlH(form.Button1.impl().hwnd);
    EXPECT_FALSE(hiddenShown());
    // H alone is no shortcut.
    ::PostMessageA(form.DirectoryListBox1.impl().hwnd, WM_KEYDOWN, 'H', 0);
    Pump(form);
    EXPECT_FALSE(hiddenShown());
}

TEST_F(WindowTest, F5ListsTheFoldersAgainWhereverTheFocusIs) {
    TForm1 form;
    form.Show();
    const auto listed = [&form](const std::string& name) {
        const std::vector<std::string> entries = form.DirectoryListBox1.Entries();
        return std::count(entries.begin(), entries.end(), name) == 1;
    };
    fs::create_directory(root / "Armoury");
    EXPECT_FALSE(listed("Armoury")) << "not until asked";
    ::PostMessageA(form.DirectoryListBox1.impl().hwnd, WM_KEYDOWN, VK_F5, 0);
    Pump(form);
    EXPECT_TRUE(listed("Armoury"));
    fs::create_directory(root / "Barracks");
    ::PostMessageA(form.Button1.impl().hwnd, WM_KEYDOWN, VK_F5, 0);
    Pump(form);
    EXPECT_TRUE(listed("Barracks"));
    // Another function key is no shortcut, and F5 opens nothing.
    fs::create_directory(root / "Cellar");
    ::PostMessageA(form.DirectoryListBox1.impl().hwnd, WM_KEYDOWN, VK_F6, 0);
    Pump(form);
    EXPECT_FALSE(listed("Cellar"));
    EXPECT_EQ(form.DirectoryListBox1.Directory(), root.Path().string());
}

TEST_F(WindowTest, ARunShowsTheBusyCursorKeepsPaintingAndTakesNoInput) {
    TForm1 form;
    form.Show();
    Pump(form);
    form.DirectoryListBox1.OpenDirectory(session.string());
    const HWND button = form.Button1.impl().hwnd;
    const HWND label = form.Label1.impl().hwnd;
    const HCURSOR wait = ::LoadCursorA(nullptr, IDC_WAIT);

    // At the first unit written the user presses Space on MIX 'EM UP, clicks it and closes the
    // window, and a label needs painting; the run goes on a while.
    testing_support::RecordingHook hook;
    hook.At(platform::FileOp::Write, 1, [&](const std::string&) {
        ::PostMessageA(button, WM_KEYDOWN, VK_SPACE, 0);
        ::PostMessageA(button, WM_KEYUP, VK_SPACE, 0);
        ::PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ::PostMessageA(form.impl().hwnd, WM_CLOSE, 0, 0);
        ::InvalidateRect(label, nullptr, TRUE);
        platform::testing::NextPulseAtOnce();
    });
    HCURSOR cursor = nullptr;
    bool painted = false;
    hook.At(platform::FileOp::Write, 2, [&](const std::string&) {
        cursor = ::GetCursor();
        painted = !::GetUpdateRect(label, nullptr, FALSE);
    });
    // And again while the undo histories go.
    bool paintedWhileDeleting = false;
    hook.At(platform::FileOp::Delete, 1, [&](const std::string&) {
        ::InvalidateRect(label, nullptr, TRUE);
        platform::testing::NextPulseAtOnce();
    });
    hook.At(platform::FileOp::Delete, 2, [&](const std::string&) {
        paintedWhileDeleting = !::GetUpdateRect(label, nullptr, FALSE);
    });
    // Spare answers: a press that got through would be answered Cancel.
    platform::testing::AnswerNextBoxes({true, true, false, false, false});
    form.Button1.Click();
    EXPECT_TRUE(paintedWhileDeleting) << "the window painted while the undo histories went";

    EXPECT_EQ(cursor, wait) << "a busy cursor during the run";
    EXPECT_TRUE(painted) << "the window painted during the run";
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 2u) << "the question and the notice only";
    EXPECT_TRUE(Mixed());
    EXPECT_TRUE(::IsWindowVisible(form.impl().hwnd)) << "the close during the run was ignored";
    // Input works again once the run is over.
    ::PostMessageA(button, WM_KEYDOWN, VK_SPACE, 0);
    ::PostMessageA(button, WM_KEYUP, VK_SPACE, 0);
    Pump(form);
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 3u);
}

// Started in a folder whose run had committed, the window is painted first; then, while the
// run is finished unit by unit, it shows the busy cursor, repaints between two units and takes
// no click; the notice comes last.
TEST_F(WindowTest, RecoveryAtStartUpPaintsFirstAndIsBusyAsARun) {
    WriteMoreUnits(60);
    LeaveCommittedRun();
    TForm1 form;
    const HWND window = form.impl().hwnd;
    const HWND button = form.Button1.impl().hwnd;
    const HWND label = form.Label1.impl().hwnd;
    testing_support::RecordingHook hook;
    bool paintedFirst = false;
    hook.At(platform::FileOp::WholePlainRead, 1, [&](const std::string&) {
        paintedFirst = ::IsWindowVisible(window) && !::GetUpdateRect(window, nullptr, FALSE) &&
                       !::GetUpdateRect(label, nullptr, FALSE);
    });
    hook.At(platform::FileOp::WholePlainRead, 10, [&](const std::string&) {
        ::PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        ::InvalidateRect(label, nullptr, TRUE);
        platform::testing::NextPulseAtOnce();
    });
    HCURSOR cursor = nullptr;
    bool painted = false;
    hook.At(platform::FileOp::WholePlainRead, 11, [&](const std::string&) {
        cursor = ::GetCursor();
        painted = !::GetUpdateRect(label, nullptr, FALSE);
    });
    // The notice answered; a click that got through would ask the question, answered Cancel.
    platform::testing::AnswerNextBoxes({true, false});
    // The program's own start: OnShow from the message loop, then the window closed.
    form.OnShow = [&form] {
        form.FormShow();
        form.Close();
    };
    platform::TApplication::Instance().Run(form);

    EXPECT_TRUE(paintedFirst) << "the window was painted before the first unit";
    EXPECT_EQ(cursor, ::LoadCursorA(nullptr, IDC_WAIT))
        << "the busy cursor while units are recovered";
    EXPECT_TRUE(painted) << "a repaint between two units recovered";
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u)
        << "the notice only: the click started nothing";
    EXPECT_EQ(platform::testing::ShownBoxes().back().Kind, platform::TBoxKind::Notice);
    EXPECT_FALSE(fs::exists(session / ".traymixer-journal"));
}

TEST_F(WindowTest, RealBoxesAskAndTell) {
    TForm1 form;
    form.Show();
    form.DirectoryListBox1.OpenDirectory(session.string());
    const std::string title = platform::TApplication::Instance().Title();
    bool asked = false;
    bool told = false;
    AnswerRealBox([&](HWND box) {
        asked = true;
        EXPECT_EQ(platform::win32::WindowText(box), "Confirm");
        EXPECT_TRUE(HasIcon(box)) << "the question mark";
        EXPECT_EQ(ButtonTexts(box), (std::vector<std::string>{"&Yes", "Cancel"}));
        EXPECT_EQ(DefaultButtonText(box), "&Yes");
        EXPECT_EQ(StaticTexts(box),
                  "Are you sure you want to mix up the Holding Tray for session " +
                      Shown(form, session) + "?");
        // Centred on the screen's work area.
        RECT work{};
        RECT r{};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        ::GetWindowRect(box, &r);
        EXPECT_NEAR(r.left + r.right, work.left + work.right, 2);
        EXPECT_NEAR(r.top + r.bottom, work.top + work.bottom, 2);
        EXPECT_FALSE(::IsWindowEnabled(form.impl().hwnd)) << "the window waits for the answer";
        AnswerRealBox([&](HWND notice) {
            told = true;
            EXPECT_EQ(platform::win32::WindowText(notice), title);
            EXPECT_FALSE(HasIcon(notice));
            EXPECT_EQ(StaticTexts(notice), "Done shuffling Session Battle.");
            EXPECT_EQ(ButtonTexts(notice), std::vector<std::string>{"OK"});
            PressKey(notice, VK_RETURN);
        });
        PressKey(box, VK_RETURN); // the default button
    });
    form.Button1.Click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(told);
    EXPECT_TRUE(Mixed());
}

// A window manager cuts a title that does not fit beside its frame's buttons ("Tra... er"). Run
// also from a copy of this program with a long title outside the code page (long_title_test.sh),
// where the title alone sets the box's width.
TEST_F(WindowTest, RealBoxesAreWideEnoughForTheirTitle) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    const platform::win32::GdiOwner<HFONT> captionFont(
        ::CreateFontIndirectW(&metrics.lfCaptionFont));
    // The window menu's icon and three caption buttons, at least 20 pixels each.
    const int buttons =
        ::GetSystemMetrics(SM_CXSMICON) + 3 * std::max<int>(metrics.iCaptionWidth, Scaled(20));
    const std::wstring programTitle = SystemUtf16(platform::TApplication::Instance().Title());
    for (const TBoxCase& c : Boxes) {
        const std::wstring title = c.asks ? L"Confirm" : programTitle;
        int width = 0;
        std::wstring shown;
        AnswerRealBox([&](HWND box) {
            RECT r{};
            ::GetWindowRect(box, &r);
            width = r.right - r.left;
            shown = WideTextOf(box);
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
        c.show();
        EXPECT_EQ(shown, title) << c.box;
        EXPECT_GE(width, ExtentOf(captionFont.get(), title) + buttons)
            << c.box << ": the title is " << ExtentOf(captionFont.get(), title) << " wide";
    }
}

// The question takes the screen's width before it wraps, and wraps only at a space: a path is
// never cut. A box carries the program's icon and offers no minimise or maximise.
TEST_F(WindowTest, RealQuestionKeepsItsPathOnOneLine) {
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int screen = work.right - work.left;
    const std::string question = "Are you sure you want to mix up the Holding Tray for session ";
    // Paths in the boxes' font (the window's): one that leaves the question on one line, one
    // three quarters of the screen wide, which cannot stand beside the question, and one wider
    // than the screen.
    const TForm1 form;
    const HFONT font = platform::win32::FontOf(form.Label1.impl().hwnd);
    const auto width = [font](const std::string& text) {
        return platform::win32::MeasureText(font, text).cx;
    };
    const auto pathOf = [&](int wanted) {
        std::string path = "C:\\Games\\";
        while (width(path + "Battle?") < wanted) {
            path += 'W';
        }
        return path + "\\Battle";
    };
    enum class TExpect { OneLine, PathOnItsOwnLine, WithinTheScreen };
    const struct {
        const char* what;
        std::string path;
        TExpect expect;
    } cases[] = {
        {"a path that fits beside the question", pathOf(screen / 3), TExpect::OneLine},
        {"a path too long to stand beside it", pathOf(screen * 3 / 4), TExpect::PathOnItsOwnLine},
        {"a path wider than the screen", pathOf(screen * 3 / 2), TExpect::WithinTheScreen},
    };
    for (const auto& c : cases) {
        const std::string text = question + c.path + "?";
        SIZE shown{};
        LONG boxWidth = 0;
        LONG line = 0;
        LONG pathWidth = 0;
        AnswerRealBox([&](HWND box) {
            for (HWND label : Children(box, "Static")) {
                // A path wider than the screen is broken inside itself too.
                if (Characters(platform::win32::WindowText(label)) == Characters(text)) {
                    const RECT r = platform::win32::BoundsInParent(label);
                    shown = {r.right - r.left, r.bottom - r.top};
                    const HFONT shownIn = platform::win32::FontOf(label);
                    line = platform::win32::MeasureText(shownIn, text).cy;
                    pathWidth = platform::win32::MeasureText(shownIn, c.path + "?").cx;
                }
            }
            RECT r{};
            ::GetWindowRect(box, &r);
            boxWidth = r.right - r.left;
            PressKey(box, VK_ESCAPE);
        });
        platform::ConfirmationDialog(text);
        ASSERT_GT(shown.cy, 0) << c.what;
        EXPECT_LE(boxWidth, screen) << c.what;
        switch (c.expect) {
        case TExpect::OneLine:
            EXPECT_EQ(shown.cy, line) << c.what;
            break;
        case TExpect::PathOnItsOwnLine:
            EXPECT_EQ(shown.cy, 2 * line) << c.what;
            EXPECT_GE(shown.cx, pathWidth) << c.what << ": the path whole on its line";
            break;
        case TExpect::WithinTheScreen:
            EXPECT_GT(shown.cy, 2 * line) << c.what;
            break;
        }
    }
}

// Every character of a long name on the screen: the box's static holds the text's lines, draws
// them as they stand (no wrapping of its own, which would cut a word wider than itself or leave
// an empty line below it), each within the static, the static and the box within the screen's
// work area. Run at 144 DPI too (wine_dpi_test.sh).
TEST_F(WindowTest, RealBoxesShowEveryCharacterOfALongName) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    for (const TLongNameBox& c : LongNameBoxes()) {
        bool looked = false;
        AnswerRealBox([&](HWND box) {
            for (HWND label : Children(box, "Static")) {
                const std::string shown = platform::win32::WindowText(label);
                if (Characters(shown) != Characters(c.text)) {
                    continue; // the icon
                }
                looked = true;
                const LONG style = ::GetWindowLongW(label, GWL_STYLE);
                EXPECT_EQ(style & SS_TYPEMASK, SS_LEFTNOWORDWRAP)
                    << c.box << ": drawn as it stands";
                const HFONT font = platform::win32::FontOf(label);
                const RECT r = platform::win32::BoundsInParent(label);
                const LONG lineHeight = platform::win32::MeasureText(font, "X").cy;
                std::size_t lines = 0;
                for (std::size_t start = 0; start <= shown.size(); ++lines) {
                    const std::size_t end = std::min(shown.find('\n', start), shown.size());
                    const std::string line = shown.substr(start, end - start);
                    EXPECT_NE(line.find_first_not_of(' '), std::string::npos)
                        << c.box << ": an empty line";
                    EXPECT_LE(platform::win32::MeasureText(font, line).cx, r.right - r.left)
                        << c.box << ": " << line << " runs out of its box";
                    start = end + 1;
                }
                EXPECT_EQ(r.bottom - r.top, static_cast<LONG>(lines) * lineHeight)
                    << c.box << ": room for " << lines << " lines, no more";
                RECT client{};
                ::GetClientRect(box, &client);
                EXPECT_LE(r.right, client.right) << c.box;
                EXPECT_LE(r.bottom, client.bottom) << c.box;
            }
            RECT frame{};
            ::GetWindowRect(box, &frame);
            EXPECT_GE(frame.left, work.left) << c.box;
            EXPECT_LE(frame.right, work.right) << c.box;
            PressKey(box, c.asks ? VK_ESCAPE : VK_RETURN);
        });
        c.show(c.text);
        EXPECT_TRUE(looked) << c.box << ": the text shown whole, every character in its order";
    }
}

TEST_F(WindowTest, RealBoxesCarryTheProgramsIconAndNoMinimiseOrMaximise) {
    for (const TBoxCase& c : Boxes) {
        bool looked = false;
        AnswerRealBox([&](HWND box) {
            looked = true;
            EXPECT_NE(::SendMessageA(box, WM_GETICON, ICON_BIG, 0), 0) << c.box;
            EXPECT_NE(::SendMessageA(box, WM_GETICON, ICON_SMALL, 0), 0) << c.box;
            const LONG style = ::GetWindowLongA(box, GWL_STYLE);
            EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0) << c.box;
            ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        });
        c.show();
        EXPECT_TRUE(looked) << c.box;
    }
}

TEST_F(WindowTest, EscapeOrClosingTheRealQuestionCancels) {
    TForm1 form;
    form.DirectoryListBox1.OpenDirectory(session.string());
    AnswerRealBox([](HWND box) { PressKey(box, VK_ESCAPE); });
    form.Button1.Click();
    AnswerRealBox([](HWND box) { ::PostMessageA(box, WM_CLOSE, 0, 0); });
    form.Button1.Click();
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 2u) << "two questions, no notice";
    EXPECT_EQ(TakeSnapshot(session), before);
}

TEST_F(KeyboardFocusTest, FocusGoesBackToItsControlOnceABoxIsAnswered) {
    TForm1 form;
    form.Show();
    const HWND list = form.DirectoryListBox1.impl().hwnd;
    const HWND button = form.Button1.impl().hwnd;
    // The question from MIX 'EM UP, answered Escape; the others from the list, answered OK.
    for (const TBoxCase& c : Boxes) {
        const HWND control = c.asks ? button : list;
        ::SetFocus(control);
        AnswerRealBox([&c](HWND box) {
            if (c.asks) {
                PressKey(box, VK_ESCAPE);
            } else {
                ::PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
        });
        c.show();
        EXPECT_EQ(::GetFocus(), control) << c.box;
    }
    // The keys work again at once: Space presses MIX 'EM UP after the question's Escape.
    ::SetFocus(button);
    AnswerRealBox([](HWND box) { PressKey(box, VK_ESCAPE); });
    platform::ConfirmationDialog("Sure?");
    platform::testing::ShownBoxes().clear();
    platform::testing::AnswerNextBoxes({false});
    ::PostMessageA(::GetFocus(), WM_KEYDOWN, VK_SPACE, 0);
    ::PostMessageA(::GetFocus(), WM_KEYUP, VK_SPACE, 0);
    Pump(form);
    EXPECT_EQ(platform::testing::ShownBoxes().size(), 1u) << "the question asked again";
}

TEST_F(WindowTest, FocusGoesBackToItsControlWhenTheWindowIsActiveAgain) {
    TForm1 form;
    form.Show();
    Pump(form);
    const HWND window = form.impl().hwnd;
    const HWND button = form.Button1.impl().hwnd;
    ::SetFocus(button);
    // As the system tells a window that goes inactive and later, when a window manager gets
    // round to activating it again, gives the focus to the window itself. (Sent here rather
    // than by activating another window: the tests running beside share Wine's foreground.)
    ::SendMessageA(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    ::SetFocus(window);
    EXPECT_EQ(::GetFocus(), button);
}

TEST_F(WindowTest, WindowCannotBeMadeSmallerThanItsDesign) {
    TForm1 form;
    form.Show();
    const HWND window = form.impl().hwnd;
    RECT designed{0, 0, Scaled(mainform::FormClientWidth), Scaled(mainform::FormClientHeight)};
    ::AdjustWindowRectEx(&designed, static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(window, GWL_EXSTYLE)));
    MINMAXINFO limits{};
    ::SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, designed.right - designed.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, designed.bottom - designed.top);
}

// A taskbar list that records what the program asks of it, in order. It lives on the test's
// stack: its count of references says whether the program let it go.
class RecordingTaskbar final : public ITaskbarList3 {
public:
    struct Call {
        std::string what;
        HWND window = nullptr;
        ULONGLONG completed = 0;
        ULONGLONG total = 0;
        TBPFLAG state = TBPF_NOPROGRESS;
        std::size_t touches = 0; // file operations made before it
    };
    std::vector<Call> calls;
    ULONG references = 0;
    std::size_t touches = 0; // file operations made so far

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == __uuidof(IUnknown) || id == __uuidof(ITaskbarList) ||
            id == __uuidof(ITaskbarList2) || id == __uuidof(ITaskbarList3)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE HrInit() override { return Other("HrInit"); }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return Other("AddTab"); }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return Other("DeleteTab"); }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return Other("ActivateTab"); }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return Other("SetActiveAlt"); }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override {
        return Other("MarkFullscreenWindow");
    }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG completed,
                                               ULONGLONG total) override {
        calls.push_back({"SetProgressValue", window, completed, total, TBPF_NOPROGRESS, touches});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG state) override {
        calls.push_back({"SetProgressState", window, 0, 0, state, touches});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return Other("RegisterTab"); }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return Other("UnregisterTab"); }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return Other("SetTabOrder"); }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override {
        return Other("SetTabActive");
    }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override {
        return Other("ThumbBarAddButtons");
    }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
        return Other("ThumbBarUpdateButtons");
    }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override {
        return Other("ThumbBarSetImageList");
    }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override {
        return Other("SetOverlayIcon");
    }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override {
        return Other("SetThumbnailTooltip");
    }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override {
        return Other("SetThumbnailClip");
    }

private:
    HRESULT Other(const char* what) {
        calls.push_back({what});
        return S_OK;
    }
};

// The taskbar button's progress, as the program asks the taskbar list to show it on the main
// window's button.
class TaskbarProgressTest : public ProgressRunTest {
protected:
    void SetUp() override {
        ProgressRunTest::SetUp();
        platform::win32::UseTaskbar(Microsoft::WRL::ComPtr<ITaskbarList3>(&taskbar));
    }
    void TearDown() override {
        platform::win32::UseTaskbar(nullptr);
        EXPECT_EQ(taskbar.references, 0u) << "the taskbar list was not let go";
    }
    void Opened(TForm1& form) override {
        window = form.impl().hwnd;
        platform::win32::SetMainWindow(window);
    }
    void Touched() override { ++taskbar.touches; }

    // The progress reaches its total only at the end of the work: no file is touched between
    // the value that shows it and the progress cleared.
    void ExpectAtTheEndOnlyOnceDone() {
        const auto& calls = taskbar.calls;
        ASSERT_GE(calls.size(), 3u);
        const auto& last = calls[calls.size() - 2];
        EXPECT_EQ(last.completed, last.total) << "the progress did not reach its end";
        for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
            if (calls[i].completed == calls[i].total) {
                EXPECT_EQ(calls[i].touches, calls.back().touches)
                    << "call " << i << " showed the end, and "
                    << calls.back().touches - calls[i].touches << " file operations followed";
            }
        }
    }

    // Shown on the main window's button, rising within its total, then cleared; the values.
    std::vector<ULONGLONG> ExpectShownThenCleared() {
        const auto& calls = taskbar.calls;
        std::vector<ULONGLONG> values;
        EXPECT_GE(calls.size(), 4u);
        if (calls.size() < 4) {
            return values;
        }
        EXPECT_EQ(calls.front().what, "SetProgressState");
        EXPECT_EQ(calls.front().state, TBPF_NORMAL);
        EXPECT_EQ(calls.back().what, "SetProgressState");
        EXPECT_EQ(calls.back().state, TBPF_NOPROGRESS);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].window, window) << "call " << i << ": " << calls[i].what;
            if (i == 0 || i + 1 == calls.size()) {
                continue;
            }
            EXPECT_EQ(calls[i].what, "SetProgressValue") << "call " << i;
            EXPECT_GT(calls[i].total, 0u);
            EXPECT_LE(calls[i].completed, calls[i].total) << "call " << i;
            if (!values.empty()) {
                EXPECT_GE(calls[i].completed, values.back()) << "call " << i << ": went back";
            }
            values.push_back(calls[i].completed);
        }
        EXPECT_NE(values.front(), values.back()) << "the progress never moved";
        return values;
    }

    RecordingTaskbar taskbar;
    HWND window = nullptr;
};

TEST_F(TaskbarProgressTest, LongRunShowsItsProgressRisingToTheEndThenClearsIt) {
    LongRun();
    const std::vector<ULONGLONG> values = ExpectShownThenCleared();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), taskbar.calls[1].total);
    ExpectAtTheEndOnlyOnceDone();
}

TEST_F(TaskbarProgressTest, LongRecoveryShowsItsProgressRisingToTheEndThenClearsIt) {
    LongRecovery();
    (void)ExpectShownThenCleared();
    ExpectAtTheEndOnlyOnceDone();
}

TEST_F(TaskbarProgressTest, LongRunEndingInAnErrorClearsItsProgress) {
    LongRun(150);
    (void)ExpectShownThenCleared();
}

TEST_F(TaskbarProgressTest, ShortRunShowsNoProgress) {
    ShortRun();
    EXPECT_TRUE(taskbar.calls.empty())
        << taskbar.calls.size() << " calls, the first " << taskbar.calls.front().what;
}

} // namespace
