// Win32 backend of the message boxes. The system's MessageBox has no "&Yes" and "Cancel" pair,
// and sizes itself to its text whatever its title, so each box is a small modal dialog of our
// own, laid out from its text and title.
#include "platform/forms/box_script.h"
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
    LPCSTR Icon = nullptr; // a system icon, or none
    std::vector<TDialogButton> Buttons;
    int DefaultId = IDOK;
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
};

HWND AddChild(HWND dialog, const char* windowClass, const char* text, DWORD style, int id, RECT r,
              HFONT font) {
    const HWND child = ::CreateWindowExA(0, windowClass, text, WS_CHILD | WS_VISIBLE | style,
                                         r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         win32::Instance(), nullptr);
    ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// What the title bar needs: the title in the system's caption font, and the frame's buttons.
int TitleBarWidth(const std::string& title) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const win32::GdiOwner<HFONT> font(::CreateFontIndirectA(&metrics.lfCaptionFont));
    return win32::MeasureText(font.get(), title).cx + win32::Scaled(TitleBarButtonsRoom);
}

// Lays the dialog out from its text: icon and text side by side, the buttons centred below,
// the whole centred on the screen's work area and at least as wide as its title bar needs.
void BuildDialog(HWND dialog, const TDialogState& state) {
    const TDialogSpec& spec = *state.Spec;
    const int margin = win32::Scaled(Margin);
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const SIZE text = win32::MeasureText(state.Font, spec.Text, (work.right - work.left) / 2);
    const int iconSize = spec.Icon != nullptr ? ::GetSystemMetrics(SM_CXICON) : 0;
    const int iconSpace = spec.Icon != nullptr ? iconSize + win32::Scaled(IconGap) : 0;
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
            AddChild(dialog, "STATIC", "", SS_ICON, -1,
                     {margin, margin, margin + iconSize, margin + iconSize}, state.Font);
        ::SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconA(nullptr, spec.Icon)),
                       0);
    }
    const int textTop = margin + (bodyHeight - text.cy) / 2;
    AddChild(dialog, "STATIC", spec.Text.c_str(), SS_LEFT | SS_NOPREFIX, -1,
             {margin + iconSpace, textTop, margin + iconSpace + text.cx, textTop + text.cy},
             state.Font);
    int left = (clientWidth - buttonsWidth) / 2;
    for (const TDialogButton& button : spec.Buttons) {
        const DWORD kind = button.Id == spec.DefaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        AddChild(dialog, "BUTTON", button.Caption, kind | WS_TABSTOP, button.Id,
                 {left, buttonsTop, left + buttonWidth, buttonsTop + buttonHeight}, state.Font);
        left += buttonWidth + buttonGap;
    }

    ::SetWindowTextA(dialog, spec.Title.c_str());
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER);
    ::SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(spec.DefaultId), 0);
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
        ::CreateFontA(-win32::Scaled(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, "MS Sans Serif"));
    const TDialogState state{&spec, font.get()};
    const std::vector<std::uint16_t> dialogTemplate = EmptyTemplate();
    // Modal to the window the user is in, which does not respond until it is answered.
    const INT_PTR result = ::DialogBoxIndirectParamA(
        win32::Instance(), reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()),
        win32::BoxOwner(), DialogProc, reinterpret_cast<LPARAM>(&state));
    return static_cast<int>(result);
}

} // namespace

bool ConfirmationDialog(const std::string& text) {
    if (const auto answer = box_script::Shown(TBoxKind::Confirmation, "Confirm", text)) {
        return *answer;
    }
    const TDialogSpec spec{
        "Confirm", text, IDI_QUESTION, {{"&Yes", IDYES}, {"Cancel", IDCANCEL}}, IDYES};
    return RunDialog(spec) == IDYES;
}

void NoticeDialog(const std::string& text) {
    const std::string title = TApplication::Instance().Title();
    if (box_script::Shown(TBoxKind::Notice, title, text)) {
        return;
    }
    RunDialog({title, text, nullptr, {{"OK", IDOK}}, IDOK});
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
