// Qt backend of the application object.
#include "platform/qt/qt_impl.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

namespace platform {

struct TApplication::Impl {
    QApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {}
};

TApplication::TApplication(int& argc, char** argv)
    : impl_(std::make_unique<Impl>(argc, argv)),
      title_(TitleFromProgramPath(argc > 0 ? argv[0] : "", "/")) {
    QApplication::setApplicationName(qt::ToQt(title_));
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
