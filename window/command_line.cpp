#include "window/command_line.h"

#include "platform/shown_name.h"

namespace mainform {

namespace {

std::string Usage(const std::string& command) {
    return "Usage: " + command +
           " [--help | --version | DIR]\n"
           "Deals the Holding Tray units of a Tavrel session out again at random and\n"
           "leaves them face down, hint off, status-bar hint cut, undo history deleted.\n"
           "The window starts in DIR, or in the folder it was started in. Open the\n"
           "session's folder in the list (double-click or Enter) and press MIX 'EM UP.\n";
}

} // namespace

TCommandLine ReadCommandLine(const std::vector<std::string>& arguments, const std::string& command,
                             const std::string& version, bool windowsCommandLine) {
    TCommandLine line;
    std::vector<std::string> folders;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h" ||
                                     (windowsCommandLine && argument == "/?"))) {
            if (line.Answer.empty()) {
                line.Answer = Usage(command);
            }
        } else if (!optionsEnded && argument == "--version") {
            if (line.Answer.empty()) {
                line.Answer = "TrayMixer " + version + "\n";
            }
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            if (line.Error.empty()) {
                line.Error = "Unknown option " + platform::ShownName(argument) + " (see " +
                             command + " --help)";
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
    if (line.Error.empty() && folders.size() > 1) {
        line.Error = "One folder to start in, not " + std::to_string(folders.size());
    }
    if (line.Error.empty() && folders.size() == 1) {
        line.Folder = folders.front();
    }
    return line;
}

} // namespace mainform
