// Qt backend of the message boxes.
#include "platform/forms/box_script.h"
#include "platform/forms/box_text.h"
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
        // Activation comes once the window manager has framed the box: the frame's extents, which
        // change no place Qt tells of, are known by then.
        if (watched == &box_ &&
            (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize ||
             type == QEvent::WindowActivate) &&
            box_.isVisible() && fights_ < MaxFights) {
            QMetaObject::invokeMethod(
                this, [this] { Centre(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A window manager that keeps moving the box away from the same place wins after this many
    // times. A new place (the box's size or frame known only now, however late on a busy
    // machine) is always taken.
    static constexpr int MaxFights = 4;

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
        if (box_.pos() == at) {
            return;
        }
        if (at == lastPlace_ && ++fights_ >= MaxFights) {
            return;
        }
        lastPlace_ = at;
        box_.move(at);
    }

    QMessageBox& box_;
    QPoint lastPlace_{-1, -1};
    int fights_ = 0;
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

// The text broken into lines at its spaces, and inside a word only wider than a whole line (a
// long file name), none wider than the box lets its text be: the box is as wide as its longest
// line and shows these lines as they stand, every character of a name on the screen. (Left to
// itself the box keeps a word whole and grows with it past the screen's edge.) The room is half
// the screen, less the icon and margins, as the box's own wrapping takes it.
QString BrokenIntoLines(const QMessageBox& box, const std::string& text) {
    const QScreen* screen = box.screen();
    const int half = screen != nullptr ? screen->availableGeometry().width() / 2 : 512;
    const int room = std::min(half, 500) - qt::Scaled(96);
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    return qt::ToQt(BreakIntoLines(text, room, [&metrics](std::string_view line) {
        return metrics.horizontalAdvance(
            QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }));
}

// A box with no parent is application-modal; CentreOnScreen places it. Its size is fixed, so
// the window manager is asked for no minimise or maximise button.
bool ShowBox(QMessageBox::Icon icon, const std::string& title, const std::string& text,
             bool confirmation) {
    QMessageBox box(icon, qt::ToQt(title), QString(), QMessageBox::NoButton);
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    box.setTextFormat(Qt::PlainText);
    box.setText(BrokenIntoLines(box, text));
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

void WarningDialog(const std::string& text) {
    const std::string title = TApplication::Instance().Title();
    if (box_script::Shown(TBoxKind::Warning, title, text)) {
        return;
    }
    ShowBox(QMessageBox::Warning, title, text, false);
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
