// Qt backend of the application object.
#include "platform/forms/qt/qt_impl.h"
#include "platform/forms/qt/qt_start_up_messages.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <optional>

namespace platform {

namespace {
// The name the toolkit gives the window's class, which the desktop entry's StartupWMClass
// names, whatever the program file is called.
char programName[] = "traymixer";
} // namespace

struct TApplication::Impl {
    // Qt is shown none of the command line, so that none of its own options (-reverse, -style,
    // -geometry and the like) changes the window.
    int argc = 1;
    char* argv[2] = {programName, nullptr};
    // Held while the toolkit starts: without a display the user reads one line, not Qt's page.
    std::optional<qt::StartUpMessages> startingUp{std::in_place, programName};
    QApplication app;
    Impl() : app(argc, argv) { startingUp.reset(); }
};

namespace {
// The title comes from the program file itself, not from what argv[0] says: a link to it
// or an empty argv[0] changes nothing.
std::string ProgramPath(char** argv) {
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() && argv != nullptr && argv[0] != nullptr ? argv[0] : qt::FromQt(path);
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : impl_(std::make_unique<Impl>()),
      title_(TitleFromProgramPath(ProgramPath(argc > 0 ? argv : nullptr), "/")) {
    // The window class the desktop entry names (StartupWMClass), whatever the file is called.
    QApplication::setApplicationName(QStringLiteral("Traymixer"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.traymixer.TrayMixer"));
    Current() = this;
}

TApplication::~TApplication() {
    Current() = nullptr;
}

int TApplication::Run(TForm& mainForm) {
    QApplication::setWindowIcon(qt::WindowOf(mainForm)->windowIcon());
    mainForm.Show();
    QTimer::singleShot(0, [&mainForm] { GuardedCall(mainForm.OnShow); });
    return QApplication::exec();
}

} // namespace platform
