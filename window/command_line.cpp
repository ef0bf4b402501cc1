#include "window/command_line.h"

namespace mainform {

std::string CommandLineAnswer(const std::vector<std::string>& arguments, const std::string& command,
                              const std::string& version) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            return "Usage: " + command +
                   " [--help | --version]\n"
                   "Deals the Holding Tray units of a Tavrel session out again at random and\n"
                   "leaves them face down, hint off, status-bar hint cut, undo history deleted.\n"
                   "Open the session's folder in the window and press MIX 'EM UP.\n";
        }
        if (argument == "--version") {
            return "TrayMixer " + version + "\n";
        }
    }
    return "";
}

} // namespace mainform
