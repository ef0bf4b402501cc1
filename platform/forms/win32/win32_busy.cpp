// Win32 backend of the busy state: the wait cursor over the program's windows (the form keeps
// it on WM_SETCURSOR), the user's input dropped, the other messages run so that they repaint.
#include "platform/forms/busy.h"
#include "platform/forms/win32/win32_impl.h"

namespace platform {

namespace {

bool IsInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) ||
           message == WM_CONTEXTMENU || message == WM_SYSCOMMAND;
}

} // namespace

void busy::Engage() {
    ::SetCursor(::LoadCursorW(nullptr, win32::SystemResource(IDC_WAIT)));
}

void busy::Disengage() {
    Drain();
    // The arrow of every window of the program; the next move of the mouse sets the cursor of
    // the window under it.
    ::SetCursor(::LoadCursorW(nullptr, win32::SystemResource(IDC_ARROW)));
}

void busy::Drain() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam)); // for the message loop
            break;
        }
        if (!IsInput(message.message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

} // namespace platform
