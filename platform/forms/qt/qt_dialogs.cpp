// Qt backend of the message boxes.
#include "platform/forms/box_script.h"
#include "platform/forms/busy.h"
#include "platform/forms/qt/qt_impl.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QWindow>

namespace platform {

namespace {

// Centres the box, frame and all, on the screen the program's window is on: once it is shown
// at its final size (a message box settles its size only as it shows), and again as the window
// manager frames it. Until then its frame is taken to be the one round the program's window.
class CentreOnScreen : public QObject {
public:
    explicit CentreOnScreen(QMessageBox& box) : box_(box) { box.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == &box_ &&
            (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
            box_.isVisible() && moves_ < MaxMoves) {
            QMetaObject::invokeMethod(
                this, [this] { Centre(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int MaxMoves = 4; // a window manager that keeps moving it wins

    void Centre() {
        QMargins frame;
        if (const QWindow* handle = box_.windowHandle(); handle != nullptr) {
            frame = handle->frameMargins();
        }
        const QWidget* window = nullptr;
        for (const QWidget* candidate : QApplication::topLevelWidgets()) {
            if (candidate->isVisible() && candidate != &box_) {
                window = candidate;
                break;
            }
        }
        if (frame.isNull() && window != nullptr && window->windowHandle() != nullptr) {
            frame = window->windowHandle()->frameMargins();
        }
        const QScreen* screen = window != nullptr ? window->screen() : box_.screen();
        if (screen == nullptr) {
            return;
        }
        const QRect area = screen->availableGeometry();
        const QSize outer = box_.size().grownBy(frame);
        // A window's position is its frame's.
        const QPoint at(area.left() + (area.width() - outer.width()) / 2,
                        area.top() + (area.height() - outer.height()) / 2);
        if (box_.pos() != at) {
            ++moves_;
            box_.move(at);
        }
    }

    QMessageBox& box_;
    int moves_ = 0;
};

// Keeps the box at least as wide as its title bar needs, so that the window manager shows the
// whole title: a short text otherwise makes a box too narrow for the program's name beside the
// frame's buttons. The title bar's font is the desktop's, taken bold as most draw it.
void WideEnoughForTitle(QMessageBox& box) {
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) +
                      qt::Scaled(TitleBarButtonsRoom);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const auto* buttons = box.findChild<QDialogButtonBox*>();
    if (grid == nullptr || buttons == nullptr) {
        return;
    }
    // In the buttons' row, so that the box grows no taller.
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rowSpan, &columnSpan);
    grid->addItem(
        new QSpacerItem(width - grid->contentsMargins().left() - grid->contentsMargins().right(), 0,
                        QSizePolicy::Minimum, QSizePolicy::Minimum),
        row, 0, 1, grid->columnCount());
}

// A box with no parent is application-modal; CentreOnScreen places it.
bool ShowBox(QMessageBox::Icon icon, const std::string& title, const std::string& text,
             bool confirmation) {
    QMessageBox box(icon, qt::ToQt(title), qt::ToQt(text), QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    // Action roles keep the buttons in the order they are added, whatever the desktop's layout.
    QPushButton* yes = box.addButton(confirmation ? QStringLiteral("&Yes") : QStringLiteral("OK"),
                                     QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    if (confirmation) {
        QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::ActionRole);
        box.setEscapeButton(cancel);
    } else {
        box.setEscapeButton(yes);
    }
    WideEnoughForTitle(box);
    const busy::Lifted lifted;
    const CentreOnScreen centred(box);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

bool ConfirmationDialog(const std::string& text) {
    if (const auto answer = box_script::Shown(TBoxKind::Confirmation, "Confirm", text)) {
        return *answer;
    }
    return ShowBox(QMessageBox::Question, "Confirm", text, true);
}

void NoticeDialog(const std::string& text) {
    const std::string title = TApplication::Instance().Title();
    if (box_script::Shown(TBoxKind::Notice, title, text)) {
        return;
    }
    ShowBox(QMessageBox::NoIcon, title, text, false);
}

void ErrorBox(const std::string& message) {
    const std::string title = TApplication::Instance().Title();
    const std::string text = message + ".";
    if (box_script::Shown(TBoxKind::Error, title, text)) {
        return;
    }
    ShowBox(QMessageBox::Critical, title, text, false);
}

} // namespace platform
