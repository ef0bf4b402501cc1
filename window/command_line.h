// What the program's command line asks before any window is made: its usage, its version, or
// the folder to start in. Read in this one place for both builds.
#pragma once

#include <string>
#include <vector>

namespace mainform {

struct TCommandLine {
    // The text to print for --help or --version (the first of them given); empty when the
    // window is to be shown.
    std::string Answer;
    // Why the program cannot start with this command line (an unknown option, more than one
    // folder): one line, no line end. Empty when it can.
    std::string Error;
    // The folder to start in, as given; empty for the one the program was started in.
    std::string Folder;
};

// `command` is the program's name as typed. An argument after "--" is a folder whatever it
// starts with. `windowsCommandLine`: "/?", "/h", "/help" and "-?" ask for the usage and
// "/version" for the version, as of Windows' own tools, whatever their case (a folder of such a
// name at the root is given as "\h" or after "--"); the usage shows those first; and a
// folder dropped on the program's icon arrives as "D:\" or "C:\Some folder\", which the
// system's reading of a command line (CommandLineToArgvW, as the C run time) takes as D:" (the
// last backslash taken for quoting the closing quote): the quote is read as the backslash it was.
TCommandLine ReadCommandLine(const std::vector<std::string>& arguments, const std::string& command,
                             const std::string& version, bool windowsCommandLine);

} // namespace mainform
