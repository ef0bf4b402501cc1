// Win32 backend of the form: a top-level window with a sizeable frame whose client area holds
// the controls; it passes the controls' notifications on to them.
#include "platform/forms/busy.h"
#include "platform/forms/win32/win32_impl.h"

#include <shellapi.h>

namespace platform {

namespace {

constexpr wchar_t FormClassName[] = L"TrayMixerForm";
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = 0;

HWND mainWindow = nullptr;
HWND lastShown = nullptr; // the form window shown last, for the boxes

// The window's smallest outer size, kept with the window for WM_GETMINMAXINFO.
constexpr wchar_t MinWidthProperty[] = L"TrayMixerMinWidth";
constexpr wchar_t MinHeightProperty[] = L"TrayMixerMinHeight";
// The control that had the focus when the window was last deactivated.
constexpr wchar_t FocusProperty[] = L"TrayMixerFocus";

TControl::Impl* ControlOf(HWND child) {
    return child != nullptr
               ? reinterpret_cast<TControl::Impl*>(::GetWindowLongPtrW(child, GWLP_USERDATA))
               : nullptr;
}

TForm::Impl* FormOf(HWND window) {
    return reinterpret_cast<TForm::Impl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The one file or folder a drop carries, or an empty text; the drop's memory is let go.
std::string DroppedPath(HDROP drop) {
    std::wstring path;
    if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        path.resize(::DragQueryFileW(drop, 0, nullptr, 0) + 1);
        path.resize(::DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
    }
    ::DragFinish(drop);
    return ToUtf8(path);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DROPFILES: {
        const std::string path = DroppedPath(reinterpret_cast<HDROP>(wParam));
        TForm::Impl* form = FormOf(window);
        // Dropped while a run works: nothing happens, as with a click.
        if (!path.empty() && !busy::Engaged() && form != nullptr && form->onDrop) {
            form->onDrop(path);
        }
        return 0;
    }
    case WM_COMMAND: {
        TControl::Impl* control = ControlOf(reinterpret_cast<HWND>(lParam));
        if (control != nullptr && control->onCommand) {
            control->onCommand(HIWORD(wParam));
            return 0;
        }
        // Enter on a focused push button arrives as the window's default command.
        if (lParam == 0 && LOWORD(wParam) == IDOK) {
            const HWND focus = ::GetFocus();
            if (TControl::Impl* focused = ControlOf(focus);
                focused != nullptr && focused->onCommand &&
                (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON) != 0) {
                focused->onCommand(BN_CLICKED);
            }
            return 0;
        }
        break;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (TControl::Impl* control = ControlOf(item.hwndItem); control && control->onDraw) {
            control->onDraw(item);
            return TRUE;
        }
        break;
    }
    case WM_MEASUREITEM: {
        // Asked while an owner-drawn list is being created, before it has a height of its own.
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item.itemHeight = static_cast<UINT>(win32::Scaled(16));
        return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
        // Labels lie on the window's face colour.
        const HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_GETMINMAXINFO: {
        auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
        const auto width =
            static_cast<LONG>(reinterpret_cast<INT_PTR>(::GetPropW(window, MinWidthProperty)));
        const auto height =
            static_cast<LONG>(reinterpret_cast<INT_PTR>(::GetPropW(window, MinHeightProperty)));
        if (width > 0 && height > 0) {
            limits.ptMinTrackSize = {width, height};
            return 0;
        }
        break;
    }
    case WM_ACTIVATE:
        // Going inactive (another window, a box): the control with the focus is remembered,
        // as a dialog does, so that the keyboard goes on where it was when the window is
        // active again, whenever the window manager gets round to that.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus != nullptr && ::IsChild(window, focus)) {
                ::SetPropW(window, FocusProperty, focus);
            }
        }
        break;
    case WM_SETFOCUS: {
        const auto remembered = static_cast<HWND>(::GetPropW(window, FocusProperty));
        if (remembered != nullptr && ::IsChild(window, remembered) &&
            ::IsWindowVisible(remembered) && ::IsWindowEnabled(remembered)) {
            ::SetFocus(remembered);
            return 0;
        }
        break;
    }
    case WM_SETCURSOR:
        if (busy::Engaged()) {
            ::SetCursor(::LoadCursorW(nullptr, win32::SystemResource(IDC_WAIT)));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        if (busy::Engaged()) {
            return 0; // the window stays until the run is done
        }
        // The window stays until its form goes; closing the main one ends the message loop.
        ::ShowWindow(window, SW_HIDE);
        if (window == mainWindow) {
            ::PostQuitMessage(0);
        }
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void RegisterFormClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = FormProc;
        windowClass.hInstance = win32::Instance();
        windowClass.hIcon = ::LoadIconW(win32::Instance(), L"MAINICON");
        windowClass.hCursor = ::LoadCursorW(nullptr, win32::SystemResource(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = FormClassName;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

BOOL CALLBACK SetFontOfChild(HWND child, LPARAM font) {
    ::SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

} // namespace

void win32::SetMainWindow(HWND window) {
    mainWindow = window;
}

HWND win32::MainWindow() {
    return mainWindow;
}

HWND win32::BoxOwner() {
    if (const HWND active = ::GetActiveWindow(); active != nullptr) {
        return active;
    }
    // The program's window is not the active one (the user went to another program during a
    // run): the box still belongs to it, so that the window waits for the answer.
    return lastShown != nullptr && ::IsWindowVisible(lastShown) ? lastShown : mainWindow;
}

TForm::TForm() : impl_(std::make_unique<Impl>()) {
    RegisterFormClass();
    impl_->hwnd = ::CreateWindowExW(FormExStyle, FormClassName, L"", FormStyle, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                    win32::Instance(), nullptr);
    ::SetWindowLongPtrW(impl_->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl_.get()));
}

TForm::~TForm() {
    if (impl_->hwnd == mainWindow) {
        mainWindow = nullptr;
    }
    if (impl_->hwnd == lastShown) {
        lastShown = nullptr;
    }
    ::RemovePropW(impl_->hwnd, FocusProperty);
    ::RemovePropW(impl_->hwnd, MinWidthProperty);
    ::RemovePropW(impl_->hwnd, MinHeightProperty);
    // The window goes first: it may still be drawing with the font and icons.
    ::DestroyWindow(impl_->hwnd);
}

void TForm::SetCaption(const std::string& caption) {
    win32::SetText(impl_->hwnd, caption);
}

std::string TForm::Caption() const {
    return win32::WindowText(impl_->hwnd);
}

void TForm::SetBounds(const TBounds& b) {
    ::SetWindowPos(impl_->hwnd, nullptr, win32::Scaled(b.Left), win32::Scaled(b.Top),
                   win32::Scaled(b.Width), win32::Scaled(b.Height), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetClientSize(int designWidth, int designHeight) {
    RECT r{0, 0, win32::Scaled(designWidth), win32::Scaled(designHeight)};
    ::AdjustWindowRectEx(&r, FormStyle, FALSE, FormExStyle);
    ::SetWindowPos(impl_->hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The designed size is also the smallest: every control keeps its place and size.
    ::SetPropW(impl_->hwnd, MinWidthProperty,
               reinterpret_cast<HANDLE>(static_cast<INT_PTR>(r.right - r.left)));
    ::SetPropW(impl_->hwnd, MinHeightProperty,
               reinterpret_cast<HANDLE>(static_cast<INT_PTR>(r.bottom - r.top)));
}

TBounds TForm::ClientBounds() const {
    RECT r{};
    ::GetClientRect(impl_->hwnd, &r);
    POINT origin{0, 0};
    ::ClientToScreen(impl_->hwnd, &origin);
    return {origin.x, origin.y, r.right - r.left, r.bottom - r.top};
}

void TForm::SetFont(const std::string& family, int designPixelHeight) {
    win32::GdiOwner<HFONT> font(
        ::CreateFontW(-win32::Scaled(designPixelHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, ToUtf16(family).c_str()));
    if (font == nullptr) {
        return;
    }
    ::SendMessageW(impl_->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    ::EnumChildWindows(impl_->hwnd, SetFontOfChild, reinterpret_cast<LPARAM>(font.get()));
    impl_->font = std::move(font); // the previous font goes once nothing draws with it
}

std::string TForm::FontFamily() const {
    const HDC dc = ::GetDC(impl_->hwnd);
    const HGDIOBJ previous =
        ::SelectObject(dc, impl_->font ? impl_->font.get() : ::GetStockObject(SYSTEM_FONT));
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(dc, LF_FACESIZE, face);
    ::SelectObject(dc, previous);
    ::ReleaseDC(impl_->hwnd, dc);
    return ToUtf8(face);
}

void TForm::SetIcon(const std::string& resourceName) {
    const std::wstring name = ToUtf16(resourceName);
    const auto load = [&name](int sizeMetricX, int sizeMetricY) {
        return win32::IconOwner(static_cast<HICON>(
            ::LoadImageW(win32::Instance(), name.c_str(), IMAGE_ICON,
                         ::GetSystemMetrics(sizeMetricX), ::GetSystemMetrics(sizeMetricY), 0)));
    };
    win32::IconOwner large = load(SM_CXICON, SM_CYICON);
    win32::IconOwner little = load(SM_CXSMICON, SM_CYSMICON);
    ::SendMessageW(impl_->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large.get()));
    ::SendMessageW(impl_->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little.get()));
    impl_->bigIcon = std::move(large);
    impl_->smallIcon = std::move(little);
}

void TForm::Show() {
    lastShown = impl_->hwnd;
    ::ShowWindow(impl_->hwnd, SW_SHOWNORMAL);
    ::UpdateWindow(impl_->hwnd);
    // The focus starts on the first control in the tab order.
    const TControl::Impl* first = nullptr;
    for (const TControl::Impl* control : impl_->controls) {
        if (control->tabOrder >= 0 && ::IsWindowVisible(control->hwnd) &&
            (first == nullptr || control->tabOrder < first->tabOrder)) {
            first = control;
        }
    }
    if (first != nullptr) {
        ::SetFocus(first->hwnd);
    }
}

void TForm::Close() {
    ::SendMessageW(impl_->hwnd, WM_CLOSE, 0, 0);
}

} // namespace platform
