// Qt backend of the controls: label, push button and the hidden file list.
#include "platform/forms/qt/qt_impl.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <cmath>

namespace platform {

using qt::FromQt;
using qt::ToQt;

double ScreenScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

int qt::Scaled(int designPixels) {
    return static_cast<int>(std::lround(designPixels * ScreenScale()));
}

TControl::TControl(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TControl::~TControl() {
    if (impl_->widget) {
        delete impl_->widget.data();
    }
}

void TControl::SetBounds(const TBounds& b) {
    impl_->widget->setGeometry(qt::Scaled(b.Left), qt::Scaled(b.Top), qt::Scaled(b.Width),
                               qt::Scaled(b.Height));
}

TBounds TControl::Bounds() const {
    const QRect r = impl_->widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void TControl::SetVisible(bool visible) {
    impl_->widget->setVisible(visible);
}

bool TControl::Visible() const {
    return !impl_->widget->isHidden();
}

void TControl::SetTabOrder(int order) {
    tabOrder_ = order;
    impl_->widget->setFocusPolicy(order >= 0 ? Qt::StrongFocus : Qt::NoFocus);
}

int TControl::TabOrder() const {
    return tabOrder_;
}

void TControl::BringToFront() {
    impl_->widget->raise();
}

void TControl::SetAccessibleName(const std::string& name) {
    impl_->widget->setAccessibleName(qt::ToQt(name));
}

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    impl_->widget->setToolTip(qt::ToQt(hint));
}

namespace {

std::unique_ptr<TControl::Impl> MakeImpl(QWidget* widget) {
    auto impl = std::make_unique<TControl::Impl>();
    impl->widget = widget;
    return impl;
}

QLabel* LabelOf(const TControl& control) {
    return static_cast<QLabel*>(control.impl().widget.data());
}

// A label that sizes itself keeps its left and top; with word wrap it keeps its width too
// and takes the height its lines need.
void FitLabel(TControl::Impl& impl) {
    auto* label = static_cast<QLabel*>(impl.widget.data());
    if (!impl.autoSize) {
        return;
    }
    const QRect r = label->geometry();
    if (label->wordWrap()) {
        label->resize(r.width(), label->heightForWidth(r.width()));
    } else {
        label->resize(label->sizeHint());
    }
}

} // namespace

TLabel::TLabel(TForm& owner) : TControl(MakeImpl(new QLabel(qt::WindowOf(owner)))) {
    LabelOf(*this)->setTextFormat(Qt::PlainText);
    LabelOf(*this)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Opaque, as a Win32 static among siblings that clip one another: where two labels
    // overlap, only the one above shows (a long session name never mixes with Label4's text).
    LabelOf(*this)->setAutoFillBackground(true);
    SetTabOrder(-1);
}

void TLabel::SetCaption(const std::string& caption) {
    LabelOf(*this)->setText(ToQt(caption));
    FitLabel(impl());
}

std::string TLabel::Caption() const {
    return FromQt(LabelOf(*this)->text());
}

void TLabel::SetAlignment(TAlignment alignment) {
    LabelOf(*this)->setAlignment(
        (alignment == TAlignment::Center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
}

void TLabel::SetAutoSize(bool autoSize) {
    impl().autoSize = autoSize;
    FitLabel(impl());
}

void TLabel::SetWordWrap(bool wordWrap) {
    LabelOf(*this)->setWordWrap(wordWrap);
    FitLabel(impl());
}

int TLabel::TextWidth(std::string_view text) const {
    return QFontMetrics(LabelOf(*this)->font())
        .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

namespace {
QPushButton* ButtonOf(const TControl& control) {
    return static_cast<QPushButton*>(control.impl().widget.data());
}

// A push button that Enter presses while it has the focus, as every Windows program's does;
// Qt's own takes Enter only in a dialog. Space presses it as before.
class PushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};
} // namespace

TButton::TButton(TForm& owner) : TControl(MakeImpl(new PushButton(qt::WindowOf(owner)))) {
    QObject::connect(ButtonOf(*this), &QPushButton::clicked, [this] { Click(); });
}

void TButton::SetCaption(const std::string& caption) {
    ButtonOf(*this)->setText(ToQt(caption));
}

std::string TButton::Caption() const {
    return FromQt(ButtonOf(*this)->text());
}

void TButton::Click() {
    if (OnClick) {
        GuardedCall(OnClick);
    }
}

// Not a child of the window, so that a screen reader finds no second list in it; never shown,
// it never becomes a window of its own either.
TFileListBox::TFileListBox(TForm&) : TControl(MakeImpl(new QListWidget)) {}

void TFileListBox::SetItemHeight(int) {} // never shown, and it holds no widget items

void TFileListBox::SetMask(const std::string& mask) {
    mask_ = mask;
}

} // namespace platform
