// TrayMixer: deals the Holding Tray of a session out again at random.
#include "platform/errors.h"
#include "platform/files/arguments.h"
#include "platform/files/files.h"
#include "platform/forms/forms.h"
#include "window/command_line.h"
#include "window/mainform.h"

int main(int argc, char** argv) {
    // Read before the toolkit starts, so that none of it needs a display.
    const mainform::TCommandLine line =
        mainform::ReadCommandLine(platform::CommandLineArguments(argc, argv), TRAYMIXER_COMMAND,
                                  TRAYMIXER_VERSION, platform::PathsHaveDrives());
    if (!line.Answer.empty()) {
        platform::CommandLineAnswer(line.Answer);
        return 0;
    }
    std::string error = line.Error;
    if (error.empty() && !line.Folder.empty()) {
        // As if started there: both lists and the session start in it.
        try {
            platform::SetCurrentDir(line.Folder);
        } catch (const platform::Exception& e) {
            error = e.Message();
        }
    }
    if (!error.empty()) {
        platform::CommandLineError(TRAYMIXER_COMMAND, error);
        return 2;
    }
    platform::TApplication application(argc, argv);
    mainform::TForm1 form1;
    if (!line.Folder.empty()) {
        form1.NameGivenFolder();
    }
    return application.Run(form1);
}
