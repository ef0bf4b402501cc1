// Win32 backend of the controls: label, push button and the hidden file list, on the
// system's STATIC, BUTTON and LISTBOX classes.
#include "platform/forms/win32/win32_impl.h"

#include <algorithm>
#include <cmath>
#include <commctrl.h>
#include <memory>

namespace platform {

double ScreenScale() {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

int win32::Scaled(int designPixels) {
    return static_cast<int>(std::lround(designPixels * ScreenScale()));
}

HINSTANCE win32::Instance() {
    return ::GetModuleHandleW(nullptr);
}

std::string win32::WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return ToUtf8(text);
}

void win32::SetText(HWND window, std::string_view text) {
    ::SetWindowTextW(window, ToUtf16(text).c_str());
}

HFONT win32::FontOf(HWND window) {
    return reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
}

namespace {

SIZE MeasureWith(HFONT font, const std::string& text, int wrapWidth, UINT format) {
    const HDC dc = ::GetDC(nullptr);
    const HGDIOBJ previous =
        ::SelectObject(dc, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    RECT rect{0, 0, wrapWidth, 0};
    const std::wstring wide = ToUtf16(text);
    ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect,
                DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | format);
    ::SelectObject(dc, previous);
    ::ReleaseDC(nullptr, dc);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

SIZE win32::MeasureText(HFONT font, const std::string& text, int wrapWidth) {
    return MeasureWith(font, text, wrapWidth, wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
}

SIZE win32::MeasureLines(HFONT font, const std::string& text) {
    return MeasureWith(font, text, 0, 0);
}

std::unique_ptr<TControl::Impl> win32::MakeChild(TForm& owner, const wchar_t* windowClass,
                                                 DWORD style, DWORD exStyle) {
    auto impl = std::make_unique<TControl::Impl>();
    impl->owner = &owner;
    const HWND parent = owner.impl().hwnd;
    // Each control paints only where no control above it lies, so that the order the layout
    // gives them holds where they overlap (a long folder name in Label2 runs under Label4).
    impl->hwnd = ::CreateWindowExW(exStyle, windowClass, L"",
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                                   parent, nullptr, Instance(), nullptr);
    // The form finds a control's record from its window when passing notifications on.
    ::SetWindowLongPtrW(impl->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
    ::SendMessageW(impl->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(parent)), FALSE);
    owner.impl().controls.push_back(impl.get());
    return impl;
}

namespace {

LRESULT CALLBACK KeyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* impl = reinterpret_cast<TControl::Impl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_MOUSEMOVE && impl->onMouseMove) {
        impl->onMouseMove({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    }
    if (impl->onKey) {
        // The message loop's keyboard navigation asks first whether the control wants a key.
        if (message == WM_GETDLGCODE && lParam != 0) {
            const auto* msg = reinterpret_cast<const MSG*>(lParam);
            if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
                return DLGC_WANTALLKEYS |
                       ::CallWindowProcW(impl->originalProc, window, message, wParam, lParam);
            }
        }
        if (message == WM_KEYDOWN && impl->onKey(wParam)) {
            return 0;
        }
    }
    return ::CallWindowProcW(impl->originalProc, window, message, wParam, lParam);
}

} // namespace

void win32::HandleKeys(TControl::Impl& impl) {
    impl.originalProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(impl.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KeyProc)));
}

TControl::TControl(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TControl::~TControl() {
    auto& controls = impl_->owner->impl().controls;
    std::erase(controls, impl_.get());
    if (::IsWindow(impl_->hwnd)) {
        ::DestroyWindow(impl_->hwnd);
    }
}

void TControl::SetBounds(const TBounds& b) {
    ::MoveWindow(impl_->hwnd, win32::Scaled(b.Left), win32::Scaled(b.Top), win32::Scaled(b.Width),
                 win32::Scaled(b.Height), TRUE);
}

RECT win32::BoundsInParent(HWND child) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TBounds TControl::Bounds() const {
    const RECT r = win32::BoundsInParent(impl_->hwnd);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void TControl::SetVisible(bool visible) {
    ::ShowWindow(impl_->hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

bool TControl::Visible() const {
    return (::GetWindowLongW(impl_->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

void TControl::SetTabOrder(int order) {
    tabOrder_ = order;
    impl_->tabOrder = order;
    LONG style = ::GetWindowLongW(impl_->hwnd, GWL_STYLE);
    style = order >= 0 ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    ::SetWindowLongW(impl_->hwnd, GWL_STYLE, style);
}

int TControl::TabOrder() const {
    return tabOrder_;
}

void win32::SetToolText(TForm& form, HWND control, const std::string& text) {
    HWND& tooltip = form.impl().tooltip;
    if (tooltip == nullptr) {
        if (text.empty()) {
            return;
        }
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
        ::InitCommonControlsEx(&classes);
        tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                    WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form.impl().hwnd,
                                    nullptr, Instance(), nullptr);
        // A path is one line as wide as it needs, up to the screen's width.
        ::SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, ::GetSystemMetrics(SM_CXSCREEN));
    }
    // The size every version of the common controls takes, with or without a manifest.
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = form.impl().hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    // Asked with no room for its text, which the tooltip would copy into it.
    const bool known =
        ::SendMessageW(tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    std::wstring copy = ToUtf16(text); // the tooltip keeps a copy of its own
    tool.lpszText = copy.data();
    if (text.empty()) {
        ::SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else if (known) {
        ::SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        ::SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void TControl::SetAccessibleName(const std::string& name) {
    // A list shows no window text: the system's accessibility reads its name from it. A label's
    // or a button's name is the text it shows.
    wchar_t windowClass[16] = {};
    ::GetClassNameW(impl_->hwnd, windowClass, std::size(windowClass));
    if (::lstrcmpiW(windowClass, L"LISTBOX") == 0) {
        win32::SetText(impl_->hwnd, name);
    }
}

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    win32::SetToolText(*impl_->owner, impl_->hwnd, hint);
}

void TControl::BringToFront() {
    ::SetWindowPos(impl_->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

namespace {

// The STATIC style for a label's alignment and wrapping; "&" is shown as it stands, as a
// folder's name may hold one.
DWORD LabelStyle(const TControl::Impl& impl) {
    // SS_NOTIFY: the mouse is the label's, so that its tooltip (a shortened path's) shows.
    DWORD style = SS_NOPREFIX | SS_NOTIFY;
    if (impl.alignment == TAlignment::Center) {
        style |= SS_CENTER;
    } else {
        style |= impl.wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
    }
    return style;
}

// A centred, wrapped label of fixed size whose lines need more height than its box widens
// about its centre, as little as it takes and never past the window's edges, so that every
// line of its text shows.
void WidenToHoldLines(TControl::Impl& impl, const std::string& text, HFONT font) {
    const RECT box = win32::BoundsInParent(impl.hwnd);
    RECT client{};
    ::GetClientRect(::GetParent(impl.hwnd), &client);
    const int height = box.bottom - box.top;
    const int centreTwice = static_cast<int>(box.left + box.right);
    const int room = std::min(centreTwice, static_cast<int>(2 * client.right) - centreTwice);
    int width = box.right - box.left;
    while (win32::MeasureText(font, text, width).cy > height && width + 2 <= room) {
        width += 2;
    }
    if (width != box.right - box.left && win32::MeasureText(font, text, width).cy <= height) {
        ::SetWindowPos(impl.hwnd, nullptr, (centreTwice - width) / 2, box.top, width, height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// A label that sizes itself keeps its left and top; with word wrap it keeps its width too and
// takes the height its lines need.
void FitLabel(TControl::Impl& impl) {
    LONG style = ::GetWindowLongW(impl.hwnd, GWL_STYLE);
    style =
        (style & ~(SS_TYPEMASK | SS_NOPREFIX | SS_NOTIFY)) | static_cast<LONG>(LabelStyle(impl));
    ::SetWindowLongW(impl.hwnd, GWL_STYLE, style);
    RECT r{};
    ::GetWindowRect(impl.hwnd, &r);
    const std::string text = win32::WindowText(impl.hwnd);
    const HFONT font = win32::FontOf(impl.hwnd);
    if (!impl.autoSize && impl.wordWrap && impl.alignment == TAlignment::Center) {
        WidenToHoldLines(impl, text, font);
    }
    if (impl.autoSize) {
        const SIZE size = impl.wordWrap ? win32::MeasureText(font, text, r.right - r.left)
                                        : win32::MeasureText(font, text);
        const int width = impl.wordWrap ? r.right - r.left : size.cx;
        ::SetWindowPos(impl.hwnd, nullptr, 0, 0, width, size.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::InvalidateRect(impl.hwnd, nullptr, TRUE);
}

} // namespace

TLabel::TLabel(TForm& owner) : TControl(win32::MakeChild(owner, L"STATIC", SS_NOPREFIX)) {
    SetTabOrder(-1);
}

void TLabel::SetCaption(const std::string& caption) {
    win32::SetText(impl().hwnd, caption);
    FitLabel(impl());
}

std::string TLabel::Caption() const {
    return win32::WindowText(impl().hwnd);
}

void TLabel::SetAlignment(TAlignment alignment) {
    impl().alignment = alignment;
    FitLabel(impl());
}

void TLabel::SetAutoSize(bool autoSize) {
    impl().autoSize = autoSize;
    FitLabel(impl());
}

void TLabel::SetWordWrap(bool wordWrap) {
    impl().wordWrap = wordWrap;
    FitLabel(impl());
}

int TLabel::TextWidth(std::string_view text) const {
    return win32::MeasureText(win32::FontOf(impl().hwnd), std::string(text)).cx;
}

TButton::TButton(TForm& owner) : TControl(win32::MakeChild(owner, L"BUTTON", BS_PUSHBUTTON)) {
    impl().onCommand = [this](WORD code) {
        if (code == BN_CLICKED) {
            Click();
        }
    };
}

void TButton::SetCaption(const std::string& caption) {
    win32::SetText(impl().hwnd, caption);
}

std::string TButton::Caption() const {
    return win32::WindowText(impl().hwnd);
}

void TButton::Click() {
    if (OnClick) {
        GuardedCall(OnClick);
    }
}

TFileListBox::TFileListBox(TForm& owner)
    : TControl(win32::MakeChild(owner, L"LISTBOX", LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE)) {}

void TFileListBox::SetItemHeight(int designHeight) {
    ::SendMessageW(impl().hwnd, LB_SETITEMHEIGHT, 0, win32::Scaled(designHeight));
}

void TFileListBox::SetMask(const std::string& mask) {
    mask_ = mask;
}

} // namespace platform
