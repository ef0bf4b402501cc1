// Qt backend of the application object.
#include "platform/qt/qt_impl.h"

#include <QApplication>
#include <QIcon>
#include <stdexcept>

namespace platform {

namespace {
TApplication* instance = nullptr;
}

struct TApplication::Impl {
    QApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {}
};

TApplication::TApplication(int& argc, char** argv)
    : impl_(std::make_unique<Impl>(argc, argv)),
      title_(TitleFromProgramPath(argc > 0 ? argv[0] : "", "/")) {
    QApplication::setApplicationName(qt::ToQt(title_));
    instance = this;
}

TApplication::~TApplication() {
    instance = nullptr;
}

TApplication& TApplication::Instance() {
    if (instance == nullptr) {
        throw std::logic_error("no application object");
    }
    return *instance;
}

int TApplication::Run(TForm& mainForm) {
    QApplication::setWindowIcon(qt::WindowOf(mainForm)->windowIcon());
    mainForm.Show();
    return QApplication::exec();
}

} // namespace platform
