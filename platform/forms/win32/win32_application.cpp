// Win32 backend of the application object: the title from the program file's name, and the
// message loop with the keyboard navigation of a dialog (Tab between the controls).
#include "platform/forms/win32/win32_impl.h"

#include <commctrl.h>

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

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using HandleOwner = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// The console of the program this one was started from, while it is held.
class TParentConsole {
public:
    TParentConsole() : attached_(::AttachConsole(ATTACH_PARENT_PROCESS) != 0) {}
    TParentConsole(const TParentConsole&) = delete;
    TParentConsole& operator=(const TParentConsole&) = delete;
    ~TParentConsole() {
        if (attached_) {
            ::FreeConsole();
        }
    }
    bool Attached() const { return attached_; }

private:
    bool attached_;
};

// A console takes the characters themselves, whatever its code page.
bool WriteConsoleText(HANDLE console, const std::string& text) {
    const std::wstring wide = ToUtf16(text);
    DWORD written = 0;
    return ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                           nullptr) != 0;
}

// A file keeps the program's UTF-8, with the line ends of the system's text files.
bool WriteFileText(HANDLE file, const std::string& text) {
    std::string lines;
    for (const char c : text) {
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    DWORD written = 0;
    return ::WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) !=
               0 &&
           written == lines.size();
}

// Writes the text where a Windows tool started from a console prints it, on the standard handle
// `which`: the file, pipe or device (NUL) the program was given, else the console it was started
// from. False when there is neither: the program was started from Explorer or a shortcut.
bool WriteToStarter(DWORD which, const std::string& text) {
    const HANDLE given = ::GetStdHandle(which);
    if (given != nullptr && given != INVALID_HANDLE_VALUE) {
        DWORD mode = 0;
        if (::GetConsoleMode(given, &mode)) {
            return WriteConsoleText(given, text);
        }
        const DWORD type = ::GetFileType(given);
        if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
            return WriteFileText(given, text);
        }
        // A character device that is no console (it has no console mode): NUL, a port, a
        // printer. What it takes has been told as asked, a batch file's "> NUL" as any; a
        // handle that takes nothing (a console this program is not attached to) leaves the
        // console it was started from.
        if (type == FILE_TYPE_CHAR && WriteFileText(given, text)) {
            return true;
        }
    }
    const TParentConsole parent;
    if (!parent.Attached()) {
        return false;
    }
    const HANDLE opened =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    const HandleOwner console(opened);
    return WriteConsoleText(console.get(), text);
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

struct TApplication::Impl {
    // The one that existed before, again the one when this goes: the command line's box makes
    // its own where a test's already lives.
    TApplication* previous = nullptr;
};

TApplication::TApplication(int&, char**)
    : impl_(std::make_unique<Impl>()), title_(TitleFromProgramPath(ProgramPath(), "\\/:")) {
    // With the manifest's common controls 6, the buttons, labels and lists made after this are
    // the themed ones of that library; without it, the system's plain ones.
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&classes);
    impl_->previous = Current();
    Current() = this;
}

TApplication::~TApplication() {
    Current() = impl_->previous;
}

void CommandLineAnswer(const std::string& text) {
    if (WriteToStarter(STD_OUTPUT_HANDLE, text)) {
        return;
    }
    int noArguments = 0;
    const TApplication application(noArguments, nullptr);
    NoticeDialog(text.ends_with('\n') ? text.substr(0, text.size() - 1) : text);
}

void CommandLineError(const std::string& program, const std::string& message) {
    if (WriteToStarter(STD_ERROR_HANDLE, program + ": " + message + "\n")) {
        return;
    }
    // Started from Explorer or a shortcut: there is no console to write to.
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
