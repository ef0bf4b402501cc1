// TrayMixer: deals the Holding Tray of a session out again at random.
#include "platform/forms/forms.h"
#include "window/mainform.h"

int main(int argc, char** argv) {
    platform::TApplication application(argc, argv);
    mainform::TForm1 form1;
    return application.Run(form1);
}
