// Win32 backend of the application object: the title from the program file's name, and the
// message loop with the keyboard navigation of a dialog (Tab between the controls).
#include "platform/forms/win32/win32_impl.h"

#include <commctrl.h>
#include <shellapi.h>

namespace platform {

namespace {
std::string ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return ToUtf8(path);
        }
        path.resize(path.size() * 2);
    }
}
} // namespace

void win32::DispatchFor(TForm& form, MSG& message) {
    const HWND window = form.impl().hwnd;
    const bool inForm = message.hwnd == window || ::IsChild(window, message.hwnd);
    if (message.message == WM_KEYDOWN && inForm) {
        const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        // Ctrl+Q closes the window, as in the desktop's other programs.
        if (control && message.wParam == 'Q') {
            form.Close();
            return;
        }
    }
    if (message.message == WM_KEYDOWN && inForm && form.impl().onShortcut) {
        const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        const bool functionKey = message.wParam >= VK_F1 && message.wParam <= VK_F24;
        if ((control || functionKey) && form.impl().onShortcut(message.wParam, control)) {
            return;
        }
    }
    if (!::IsDialogMessageW(window, &message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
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

std::vector<std::string> CommandLineArguments(int, char**) {
    // The C run time's argv is in the ANSI code page, which cannot hold every name.
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> arguments(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    std::vector<std::string> line;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        line.push_back(ToUtf8(arguments.get()[i]));
    }
    return line;
}

void CommandLineError(const std::string&, const std::string& message) {
    // A program started from Explorer has no console to write to.
    int noArguments = 0;
    const TApplication application(noArguments, nullptr);
    ErrorBox(message);
}

int TApplication::Run(TForm& mainForm) {
    win32::SetMainWindow(mainForm.impl().hwnd);
    mainForm.Show();
    // Taken from the queue like any message, so the window is on the screen when it comes.
    constexpr UINT Shown = WM_APP + 1;
    ::PostMessageW(mainForm.impl().hwnd, Shown, 0, 0);
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == Shown && message.hwnd == mainForm.impl().hwnd) {
            GuardedCall(mainForm.OnShow);
            continue;
        }
        win32::DispatchFor(mainForm, message);
    }
    return static_cast<int>(message.wParam);
}

} // namespace platform
