// TrayMixer: deals the Holding Tray of a session out again at random.
#include "platform/forms/forms.h"
#include "window/command_line.h"
#include "window/mainform.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Answered before the toolkit starts, so they need no display.
    if (const std::string answer = mainform::CommandLineAnswer(
            {argv + (argc > 0 ? 1 : 0), argv + argc}, TRAYMIXER_COMMAND, TRAYMIXER_VERSION);
        !answer.empty()) {
        std::fputs(answer.c_str(), stdout);
        return 0;
    }
    platform::TApplication application(argc, argv);
    mainform::TForm1 form1;
    return application.Run(form1);
}
