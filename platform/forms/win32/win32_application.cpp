// Win32 backend of the application object: the title from the program file's name, and the
// message loop with the keyboard navigation of a dialog (Tab between the controls).
#include "platform/forms/win32/win32_impl.h"

#include <commctrl.h>

namespace platform {

namespace {
std::string ProgramPath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}
} // namespace

void win32::DispatchFor(TForm& form, MSG& message) {
    const HWND window = form.impl().hwnd;
    const bool inForm = message.hwnd == window || ::IsChild(window, message.hwnd);
    if (message.message == WM_KEYDOWN && inForm && form.impl().onShortcut) {
        const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        const bool functionKey = message.wParam >= VK_F1 && message.wParam <= VK_F24;
        if ((control || functionKey) && form.impl().onShortcut(message.wParam, control)) {
            return;
        }
    }
    if (!::IsDialogMessageA(window, &message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

struct TApplication::Impl {};

TApplication::TApplication(int&, char**)
    : impl_(std::make_unique<Impl>()), title_(TitleFromProgramPath(ProgramPath(), "\\/:")) {
    // With the manifest's common controls 6, the buttons, labels and lists made after this are
    // the themed ones of that library; without it, the system's plain ones.
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&classes);
    Current() = this;
}

TApplication::~TApplication() {
    Current() = nullptr;
}

int TApplication::Run(TForm& mainForm) {
    win32::SetMainWindow(mainForm.impl().hwnd);
    mainForm.Show();
    // Taken from the queue like any message, so the window is on the screen when it comes.
    constexpr UINT Shown = WM_APP + 1;
    ::PostMessageA(mainForm.impl().hwnd, Shown, 0, 0);
    MSG message{};
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == Shown && message.hwnd == mainForm.impl().hwnd) {
            GuardedCall(mainForm.OnShow);
            continue;
        }
        win32::DispatchFor(mainForm, message);
    }
    return static_cast<int>(message.wParam);
}

} // namespace platform
