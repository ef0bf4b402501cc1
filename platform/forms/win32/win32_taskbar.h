// The taskbar list the Win32 backend shows its progress through, on the main window's button;
// a test puts its own in place of the shell's.
#pragma once

#include <shobjidl.h>
#include <wrl/client.h>

namespace platform::win32 {

// From now on the progress goes through `taskbar`; null: through the shell's, asked for when
// first needed.
void UseTaskbar(Microsoft::WRL::ComPtr<ITaskbarList3> taskbar);

} // namespace platform::win32
