// What the Win32 backend keeps behind the forms headers. Only platform/win32 includes this.
#pragma once

#include "platform/forms/forms.h"
#include "platform/utf16.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>
#include <windows.h>

namespace platform {

namespace win32 {
// Owners of GDI objects (fonts, brushes, pens) and of icons, released when they go.
struct GdiDeleter {
    void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
};
template <class Handle> using GdiOwner = std::unique_ptr<std::remove_pointer_t<Handle>, GdiDeleter>;
struct IconDeleter {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using IconOwner = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
} // namespace win32

struct TControl::Impl {
    HWND hwnd = nullptr;
    TForm* owner = nullptr;
    int tabOrder = -1;
    bool autoSize = false;
    bool wordWrap = false;
    TAlignment alignment = TAlignment::LeftJustify;
    // What the control's notifications do, as the form passes them on.
    std::function<void(WORD code)> onCommand;
    std::function<void(const DRAWITEMSTRUCT&)> onDraw;
    // A key the control handles itself rather than the window's keyboard navigation.
    std::function<bool(WPARAM key)> onKey;
    // The mouse moved over the control, to the point in its client area.
    std::function<void(POINT at)> onMouseMove;
    WNDPROC originalProc = nullptr;
};

struct TForm::Impl {
    HWND hwnd = nullptr;
    win32::GdiOwner<HFONT> font;
    win32::IconOwner bigIcon;
    win32::IconOwner smallIcon;
    std::vector<TControl::Impl*> controls; // in creation order
    HWND tooltip = nullptr;                // the controls' hints, made with the first one
    // A Ctrl+key or a function key the window handles wherever the focus is; true when it was
    // taken.
    std::function<bool(WPARAM key, bool control)> onShortcut;
    // A file or folder dropped on the window, by its full path.
    std::function<void(const std::string& path)> onDrop;
};

namespace win32 {

// A figure at 96 dpi in this screen's pixels.
int Scaled(int designPixels);
HINSTANCE Instance();
// Creates a child control of the form's window and registers it there; `onKey` is honoured
// once the control is subclassed with HandleKeys.
std::unique_ptr<TControl::Impl> MakeChild(TForm& owner, const wchar_t* windowClass, DWORD style,
                                          DWORD exStyle = 0);
// Lets the control's onKey and onMouseMove see its keys and the mouse's moves before its own
// window procedure does.
void HandleKeys(TControl::Impl& impl);
// The window whose closing ends the message loop, and whose taskbar button shows the progress.
void SetMainWindow(HWND window);
HWND MainWindow();
// The window a box is modal to: the active one, or the program's own when another program's
// window is active.
HWND BoxOwner();
// One message taken from the queue, as the message loop hands it on: the form's Ctrl+key and
// function-key shortcuts first, then its keyboard navigation, then the window it is for.
void DispatchFor(TForm& form, MSG& message);
HFONT FontOf(HWND window);
// A child window's rectangle in its parent's client area.
RECT BoundsInParent(HWND child);
// Sets the tooltip of a control of the form (empty: none). The tooltip window is made with the
// first hint and goes with the form.
void SetToolText(TForm& form, HWND control, const std::string& text);
// A window's text, in UTF-8 like every text of the program.
std::string WindowText(HWND window);
// Sets a window's text, given in UTF-8.
void SetText(HWND window, std::string_view text);
// The size a text takes in `font`: on one line, or wrapped to `wrapWidth` when it is given.
// A word wider than that stands out past it.
// Measured in characters, as drawn: the UTF-8 is converted first.
SIZE MeasureText(HFONT font, const std::string& text, int wrapWidth = 0);
// ... its lines as they stand, broken at its line ends only: as a static of style
// SS_LEFTNOWORDWRAP draws them.
SIZE MeasureLines(HFONT font, const std::string& text);
// One of the system's own cursors or icons (IDC_ARROW, IDI_HAND, ...), by its number.
inline const wchar_t* SystemResource(const void* id) {
    return MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(id));
}

} // namespace win32
} // namespace platform
