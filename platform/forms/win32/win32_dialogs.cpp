// Win32 backend of the message boxes. The system's MessageBox has no "&Yes" and "Cancel" pair,
// and sizes itself to its text whatever its title, so each box is a small modal dialog of our
// own, laid out from its text and title.
#include "platform/forms/box_script.h"
#include "platform/forms/box_text.h"
#include "platform/forms/busy.h"
#include "platform/forms/win32/win32_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

struct TDialogButton {
    const char* Caption;
    int Id;
};

struct TDialogSpec {
    std::string Title;
    std::string Text;
    LPCSTR Icon = nullptr; // a system icon (IDI_...), or none
    std::vector<TDialogButton> Buttons;
    int DefaultId = IDOK;
    // The question names a session's path: it takes up to the screen's width before it wraps.
    bool OneLineFirst = false;
};

// Sizes at 96 dpi.
constexpr int Margin = 12;
constexpr int IconGap = 10;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 6;
constexpr int TextToButtons = 14;

struct TDialogState {
    const TDialogSpec* Spec;
    HFONT Font;
    HICON BigIcon;
    HICON SmallIcon;
};

HWND AddChild(HWND dialog, const wchar_t* windowClass, const std::string& text, DWORD style, int id,
              RECT r, HFONT font) {
    const HWND child = ::CreateWindowExW(
        0, windowClass, ToUtf16(text).c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
        r.right - r.left, r.bottom - r.top, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win32::Instance(), nullptr);
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// What the title bar needs: the title in the system's caption font, the window menu's icon and
// the four caption buttons a window manager may put beside it, in the system's own sizes, and
// never less than the room every backend leaves.
int TitleBarWidth(const std::string& title) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        return win32::MeasureText(nullptr, title).cx + win32::Scaled(TitleBarButtonsRoom);
    }
    const win32::GdiOwner<HFONT> font(::CreateFontIndirectW(&metrics.lfCaptionFont));
    const int buttons = ::GetSystemMetrics(SM_CXSMICON) + 4 * metrics.iCaptionWidth +
                        2 * ::GetSystemMetrics(SM_CXEDGE);
    return win32::MeasureText(font.get(), title).cx +
           std::max(buttons, win32::Scaled(TitleBarButtonsRoom));
}

// The width a box's text wraps at: half the screen's work area, or more, up to all the room
// there is, so that no word is broken where it can stand whole, a path least of all
// ("C:\Games\Tavrel\Sessions\Battle" holds no space); the question first takes all that room
// before it wraps.
int WrapWidth(HFONT font, const std::string& text, int half, int room, bool oneLineFirst) {
    int widest = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
        widest =
            std::max<int>(widest, win32::MeasureText(font, text.substr(start, end - start)).cx);
        start = end + 1;
    }
    const int wanted = oneLineFirst ? room : std::max(half, widest + 1);
    return std::max(1, std::min(wanted, room));
}

// The text with its lines broken at spaces, and inside a word only wider than `width`, each
// line as long as `width` lets it. The box draws these lines as they stand: the system's own
// wrapping breaks after a backslash or a slash under Wine, inside a path, and cuts off a word
// wider than its box.
std::string BrokenIntoLines(HFONT font, const std::string& text, int width) {
    return BreakIntoLines(text, width, [font](std::string_view line) {
        return win32::MeasureText(font, std::string(line)).cx;
    });
}

// Lays the dialog out from its text: icon and text side by side, the buttons centred below,
// the whole centred on the screen's work area and at least as wide as its title bar needs.
void BuildDialog(HWND dialog, const TDialogState& state) {
    const TDialogSpec& spec = *state.Spec;
    const int margin = win32::Scaled(Margin);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int iconSize = spec.Icon != nullptr ? ::GetSystemMetrics(SM_CXICON) : 0;
    const int iconSpace = spec.Icon != nullptr ? iconSize + win32::Scaled(IconGap) : 0;
    RECT frameOnly{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frameOnly, static_cast<DWORD>(::GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)));
    const int room =
        (work.right - work.left) - (frameOnly.right - frameOnly.left) - 2 * margin - iconSpace;
    const int wrapWidth =
        WrapWidth(state.Font, spec.Text, (work.right - work.left) / 2, room, spec.OneLineFirst);
    const std::string lines = BrokenIntoLines(state.Font, spec.Text, wrapWidth);
    // Measured as the static draws it, line by line as they stand.
    const SIZE text = win32::MeasureLines(state.Font, lines);
    const int buttonWidth = win32::Scaled(ButtonWidth);
    const int buttonHeight = win32::Scaled(ButtonHeight);
    const int buttonGap = win32::Scaled(ButtonGap);
    const int buttons = static_cast<int>(spec.Buttons.size());
    const int buttonsWidth = buttons * buttonWidth + (buttons - 1) * buttonGap;
    const int clientWidth = std::max<int>(
        {iconSpace + text.cx + 2 * margin, buttonsWidth + 2 * margin, TitleBarWidth(spec.Title)});
    const int bodyHeight = std::max<int>(iconSize, text.cy);
    const int buttonsTop = margin + bodyHeight + win32::Scaled(TextToButtons);
    const int clientHeight = buttonsTop + buttonHeight + margin;

    if (spec.Icon != nullptr) {
        const HWND icon =
            AddChild(dialog, L"STATIC", "", SS_ICON, -1,
                     {margin, margin, margin + iconSize, margin + iconSize}, state.Font);
        ::SendMessageW(
            icon, STM_SETICON,
            reinterpret_cast<WPARAM>(::LoadIconW(nullptr, win32::SystemResource(spec.Icon))), 0);
    }
    const int textTop = margin + (bodyHeight - text.cy) / 2;
    AddChild(dialog, L"STATIC", lines, SS_LEFTNOWORDWRAP | SS_NOPREFIX, -1,
             {margin + iconSpace, textTop, margin + iconSpace + text.cx, textTop + text.cy},
             state.Font);
    int left = (clientWidth - buttonsWidth) / 2;
    for (const TDialogButton& button : spec.Buttons) {
        const DWORD kind = button.Id == spec.DefaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        AddChild(dialog, L"BUTTON", button.Caption, kind | WS_TABSTOP, button.Id,
                 {left, buttonsTop, left + buttonWidth, buttonsTop + buttonHeight}, state.Font);
        left += buttonWidth + buttonGap;
    }

    win32::SetText(dialog, spec.Title);
    // The program's icon where the system shows the box's (the task switcher, a window
    // manager's frame), not the system's default one.
    ::SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state.BigIcon));
    ::SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(state.SmallIcon));
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER);
    ::SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(spec.DefaultId), 0);
    ::SetFocus(::GetDlgItem(dialog, spec.DefaultId));
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        BuildDialog(dialog, *reinterpret_cast<const TDialogState*>(lParam));
        return FALSE; // the focus is set
    case WM_COMMAND:
        // A button, Enter (the default button) or Escape (IDCANCEL) ends the dialog.
        if (HIWORD(wParam) == BN_CLICKED) {
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        break;
    }
    return FALSE;
}

// An empty dialog template: the frame only; its controls are made when it opens.
std::vector<std::uint16_t> EmptyTemplate() {
    static_assert(sizeof(DLGTEMPLATE) % sizeof(std::uint16_t) == 0);
    std::vector<std::uint16_t> words(sizeof(DLGTEMPLATE) / sizeof(std::uint16_t) + 3, 0);
    DLGTEMPLATE header{};
    header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    std::memcpy(words.data(), &header, sizeof header);
    return words; // then no menu, the default class, an empty title
}

// Gives the focus back, once a box is answered, to the control of the window that had it, as a
// Windows dialog does when it is activated again: the keyboard goes on working where it was.
class FocusKeeper {
public:
    FocusKeeper() : focus_(::GetFocus()) {}
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;
    ~FocusKeeper() {
        if (focus_ != nullptr && ::IsWindow(focus_)) {
            ::SetFocus(focus_);
        }
    }

private:
    HWND focus_;
};

int RunDialog(const TDialogSpec& spec) {
    const busy::Lifted lifted;
    const FocusKeeper keeper;
    const win32::GdiOwner<HFONT> font(
        ::CreateFontW(-win32::Scaled(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif"));
    const auto icon = [](int sizeMetricX, int sizeMetricY) {
        return win32::IconOwner(static_cast<HICON>(
            ::LoadImageW(win32::Instance(), L"MAINICON", IMAGE_ICON,
                         ::GetSystemMetrics(sizeMetricX), ::GetSystemMetrics(sizeMetricY), 0)));
    };
    const win32::IconOwner bigIcon = icon(SM_CXICON, SM_CYICON);
    const win32::IconOwner smallIcon = icon(SM_CXSMICON, SM_CYSMICON);
    const TDialogState state{&spec, font.get(), bigIcon.get(), smallIcon.get()};
    const std::vector<std::uint16_t> dialogTemplate = EmptyTemplate();
    // Modal to the window the user is in, which does not respond until it is answered.
    const INT_PTR result = ::DialogBoxIndirectParamW(
        win32::Instance(), reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()),
        win32::BoxOwner(), DialogProc, reinterpret_cast<LPARAM>(&state));
    return static_cast<int>(result);
}

} // namespace

bool ConfirmationDialog(const std::string& text) {
    if (const auto answer = box_script::Shown(TBoxKind::Confirmation, "Confirm", text)) {
        return *answer;
    }
    const TDialogSpec spec{"Confirm", text, IDI_QUESTION, {{"&Yes", IDYES}, {"Cancel", IDCANCEL}},
                           IDYES,     true};
    return RunDialog(spec) == IDYES;
}

void NoticeDialog(const std::string& text) {
    const std::string title = TApplication::Instance().Title();
    if (box_script::Shown(TBoxKind::Notice, title, text)) {
        return;
    }
    RunDialog({title, text, nullptr, {{"OK", IDOK}}, IDOK});
}

void WarningDialog(const std::string& text) {
    const std::string title = TApplication::Instance().Title();
    if (box_script::Shown(TBoxKind::Warning, title, text)) {
        return;
    }
    ::MessageBeep(MB_ICONEXCLAMATION);
    RunDialog({title, text, IDI_EXCLAMATION, {{"OK", IDOK}}, IDOK});
}

void ErrorBox(const std::string& message) {
    const std::string title = TApplication::Instance().Title();
    const std::string text = message + ".";
    if (box_script::Shown(TBoxKind::Error, title, text)) {
        return;
    }
    ::MessageBeep(MB_ICONSTOP); // as the system's error box sounds
    RunDialog({title, text, IDI_HAND, {{"OK", IDOK}}, IDOK});
}

} // namespace platform
