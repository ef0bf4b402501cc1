// Win32 backend of the progress outside the window: the taskbar button's, through the shell's
// taskbar list (COM), on the program's main window.
#include "platform/forms/busy.h"
#include "platform/forms/win32/win32_impl.h"
#include "platform/forms/win32/win32_taskbar.h"

#include <cmath>
#include <objbase.h>
#include <optional>
#include <utility>

namespace platform {

namespace {

constexpr ULONGLONG ProgressTotal = 1000;

// COM on this thread while the taskbar list is held; ended only where it was begun here.
class TComApartment {
public:
    TComApartment() : begun_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;
    ~TComApartment() {
        if (begun_) {
            ::CoUninitialize();
        }
    }

private:
    bool begun_;
};

struct TTaskbar {
    std::optional<TComApartment> apartment; // declared first: it ends after the list is released
    Microsoft::WRL::ComPtr<ITaskbarList3> list;
    bool asked = false;     // whether the list to use is known
    HWND showing = nullptr; // the window whose button shows progress
};

TTaskbar& Taskbar() {
    static TTaskbar taskbar;
    return taskbar;
}

// The shell's taskbar list, asked for when progress is first shown; none where the shell has
// none, and then no progress shows.
ITaskbarList3* List() {
    TTaskbar& taskbar = Taskbar();
    if (!taskbar.asked) {
        taskbar.asked = true;
        if (!taskbar.apartment) {
            taskbar.apartment.emplace();
        }
        Microsoft::WRL::ComPtr<ITaskbarList3> list;
        if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&list))) &&
            SUCCEEDED(list->HrInit())) {
            taskbar.list = std::move(list);
        }
    }
    return taskbar.list.Get();
}

} // namespace

void win32::UseTaskbar(Microsoft::WRL::ComPtr<ITaskbarList3> list) {
    TTaskbar& taskbar = Taskbar();
    taskbar.list = std::move(list);
    taskbar.asked = taskbar.list != nullptr;
    taskbar.showing = nullptr;
}

// A call the taskbar refuses only leaves its button as it was: nothing to tell the player.
void busy::ShowProgress(double fraction) {
    const HWND window = win32::MainWindow();
    ITaskbarList3* const list = List();
    if (window == nullptr || list == nullptr) {
        return;
    }
    TTaskbar& taskbar = Taskbar();
    if (taskbar.showing != window) {
        (void)list->SetProgressState(window, TBPF_NORMAL);
        taskbar.showing = window;
    }
    const auto completed = static_cast<ULONGLONG>(std::lround(fraction * ProgressTotal));
    (void)list->SetProgressValue(window, completed, ProgressTotal);
}

void busy::ClearProgress() {
    TTaskbar& taskbar = Taskbar();
    if (taskbar.showing != nullptr && taskbar.list) {
        (void)taskbar.list->SetProgressState(taskbar.showing, TBPF_NOPROGRESS);
    }
    taskbar.showing = nullptr;
}

} // namespace platform
