// The command line on Windows, from the system's wide one.
#include "platform/files/arguments.h"
#include "platform/utf16.h"

#include <windows.h>
// after windows.h, whose types it takes
#include <memory>
#include <shellapi.h>

namespace platform {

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

} // namespace platform
