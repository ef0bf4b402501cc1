// Qt backend of the form: a top-level window whose client area holds the controls.
#include "platform/forms/qt/qt_impl.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QShortcut>
#include <algorithm>

namespace platform {

QWidget* qt::WindowOf(TForm& form) {
    return form.impl().window.get();
}

namespace {

// The designed font is not installed here: a sans-serif of close metrics at the same pixel
// height, narrowed to the designed font's average character width (5 pixels at 11), so that
// the texts wrap into the lines their boxes were drawn for.
QFont StandIn(int designPixelHeight) {
    constexpr double DesignedAverageWidthPerPixelHeight = 5.0 / 11.0;
#ifdef TRAYMIXER_BUNDLED_FONT
    // The program carries the font itself: installed or not, it is the one measured.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/platform/fonts/LiberationSans-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Liberation Sans") : families.front();
    }();
#else
    // The system's copy (fonts-liberation2), which fontconfig finds.
    static const QString family = QStringLiteral("Liberation Sans");
#endif
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(qt::Scaled(designPixelHeight));
    const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyz ");
    const double average =
        QFontMetricsF(font).horizontalAdvance(sample) / static_cast<double>(sample.size());
    const double wanted = DesignedAverageWidthPerPixelHeight * qt::Scaled(designPixelHeight);
    font.setStretch(std::clamp(static_cast<int>(100.0 * wanted / average), 80, 100));
    return font;
}

} // namespace

TForm::TForm() : impl_(std::make_unique<Impl>()) {
    impl_->window = std::make_unique<QWidget>();
    qt::TellAsForm(*impl_->window);
    // Ctrl+Q closes the window, as in the desktop's other programs.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), impl_->window.get());
    QObject::connect(quit, &QShortcut::activated, impl_->window.get(), &QWidget::close);
}

TForm::~TForm() = default;

void TForm::SetCaption(const std::string& caption) {
    impl_->window->setWindowTitle(qt::ToQt(caption));
}

std::string TForm::Caption() const {
    return qt::FromQt(impl_->window->windowTitle());
}

void TForm::SetBounds(const TBounds& b) {
    // Qt places a window by its frame, as the outer bounds are given.
    impl_->window->move(qt::Scaled(b.Left), qt::Scaled(b.Top));
}

void TForm::SetClientSize(int designWidth, int designHeight) {
    // The designed size is also the smallest: every control keeps its place and size.
    impl_->window->setMinimumSize(qt::Scaled(designWidth), qt::Scaled(designHeight));
    impl_->window->resize(qt::Scaled(designWidth), qt::Scaled(designHeight));
}

TBounds TForm::ClientBounds() const {
    const QRect r = impl_->window->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void TForm::SetFont(const std::string& family, int designPixelHeight) {
    QFont font(qt::ToQt(family));
    font.setPixelSize(qt::Scaled(designPixelHeight));
    if (!QFontInfo(font).exactMatch()) {
        font = StandIn(designPixelHeight);
    }
    impl_->window->setFont(font);
    // The boxes speak in the window's font.
    QApplication::setFont(font, "QMessageBox");
}

std::string TForm::FontFamily() const {
    return qt::FromQt(QFontInfo(impl_->window->font()).family());
}

void TForm::SetIcon(const std::string& resourceName) {
    QIcon icon;
    const QDir sizes(QStringLiteral(":/") + qt::ToQt(resourceName));
    for (const QString& file : sizes.entryList({QStringLiteral("*.png")})) {
        icon.addFile(sizes.filePath(file));
    }
    impl_->window->setWindowIcon(icon);
}

void TForm::Show() {
    impl_->window->show();
}

void TForm::Close() {
    impl_->window->close();
}

} // namespace platform
