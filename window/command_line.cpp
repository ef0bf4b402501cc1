/*
 * Sorts a program's arguments in one pass into a text to print, a reason not to start, or a folder
 * to start in. Each argument is first checked for a request for the usage or version, then for an
 * unknown option, and is otherwise collected as a folder. The outcome is settled only after the
 * last argument, because a request for help anywhere outranks an error found before it.
 */
#include "window/command_line.h"

#include "platform/ascii_case.h"
#include "platform/shown_name.h"

namespace mainform {

namespace {

std::string Usage(const std::string& command, bool windowsCommandLine) {
    // Each system's own spellings first: "/?" is what a Windows user types.
    const char* options = windowsCommandLine ? " [/? | /version | --help | --version | DIR]\n"
                                             : " [--help | --version | DIR]\n";
    return "Usage: " + command + options +
           "Deals the Holding Tray units of a Tavrel session out again at random and\n"
           "leaves them face down, hint off, status-bar hint cut, undo history deleted.\n"
           "The window starts in DIR, or in the folder it was started in. Open the\n"
           "session's folder in the list (double-click or Enter) and press MIX 'EM UP.\n";
}

// What an argument asks before any folder: the usage, the version, or neither. On Windows also
// as its own tools spell them, a switch's case ignored ("/?", "/h", "/Help", "-?", "/VERSION").
enum class TAsks { Nothing, Usage, Version };
// The dashed spellings are matched exactly on both systems, so "--HELP" is no request. Only the
// Windows spellings are compared with their case folded.
TAsks Asks(const std::string& argument, bool windowsCommandLine) {
    if (argument == "--help" || argument == "-h") {
        return TAsks::Usage;
    }
    if (argument == "--version") {
        return TAsks::Version;
    }
    if (!windowsCommandLine) {
        return TAsks::Nothing;
    }
    const std::string folded = platform::AsciiFolded(argument);
    if (folded == "/?" || folded == "/h" || folded == "/help" || folded == "-?") {
        return TAsks::Usage;
    }
    return folded == "/version" ? TAsks::Version : TAsks::Nothing;
}

} // namespace

TCommandLine ReadCommandLine(const std::vector<std::string>& arguments, const std::string& command,
                             const std::string& version, bool windowsCommandLine) {
    TCommandLine line;
    std::vector<std::string> folders;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        const TAsks asks = optionsEnded ? TAsks::Nothing : Asks(argument, windowsCommandLine);
        // Only the first "--" is a separator; a second one is taken as a folder of that name.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (asks == TAsks::Usage) {
            if (line.Answer.empty()) {
                line.Answer = Usage(command, windowsCommandLine);
            }
        } else if (asks == TAsks::Version) {
            if (line.Answer.empty()) {
                line.Answer = "TrayMixer " + version + "\n";
            }
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            if (line.Error.empty()) {
                line.Error = "Unknown option " + platform::ShownName(argument) + " (see " +
                             command + (windowsCommandLine ? " /?)" : " --help)");
            }
        } else {
            std::string folder = argument;
            if (windowsCommandLine && folder.size() > 1 && folder.back() == '"') {
                folder.back() = '\\';
            }
            folders.push_back(std::move(folder));
        }
    }
    if (!line.Answer.empty()) {
        // Asked for the usage or the version: that is answered, whatever else is there.
        line.Error.clear();
        return line;
    }
    // An unknown option takes precedence over the folder count: "--bogus A B" reports the option,
    // and Folder stays empty whenever there is an error.
    if (line.Error.empty() && folders.size() > 1) {
        line.Error = "One folder to start in, not " + std::to_string(folders.size());
    }
    if (line.Error.empty() && folders.size() == 1) {
        line.Folder = folders.front();
    }
    return line;
}

} // namespace mainform
