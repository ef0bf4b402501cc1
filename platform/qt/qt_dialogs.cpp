// Qt backend of the message boxes.
#include "platform/forms/box_script.h"
#include "platform/forms/busy.h"
#include "platform/qt/qt_impl.h"

#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

// A box with no parent is application-modal and Qt centres it on the screen.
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
    const busy::Lifted lifted;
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
