// Qt backend of the application object.
#include "platform/forms/qt/qt_impl.h"
#include "platform/forms/qt/qt_start_up_messages.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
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

void CommandLineAnswer(const std::string& text) {
    std::fputs(text.c_str(), stdout);
}

void CommandLineError(const std::string& program, const std::string& message) {
    std::fputs((program + ": " + message + "\n").c_str(), stderr);
}

namespace {

// Raises the form's OnShow once the window has been painted the first time, so that what
// OnShow does (a recovery that may take seconds) never leaves an unpainted window on the
// screen; at the latest after a second, for a window that starts minimised and is not painted.
class ShowWhenPainted : public QObject {
public:
    ShowWhenPainted(QWidget& window, TForm& form) : QObject(&window), form_(form) {
        window.installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { Raise(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // After this paint is done.
            QMetaObject::invokeMethod(
                this, [this] { Raise(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Raise() {
        if (raised_) {
            return;
        }
        raised_ = true;
        parent()->removeEventFilter(this);
        GuardedCall(form_.OnShow);
    }
    TForm& form_;
    bool raised_ = false;
};

} // namespace

int TApplication::Run(TForm& mainForm) {
    QApplication::setWindowIcon(qt::WindowOf(mainForm)->windowIcon());
    new ShowWhenPainted(*qt::WindowOf(mainForm), mainForm);
    mainForm.Show();
    return QApplication::exec();
}

} // namespace platform
