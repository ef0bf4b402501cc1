// What the Qt backend keeps behind the forms headers. Only platform/qt includes this.
#pragma once

#include "platform/forms/forms.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

class QListWidget;

namespace platform {

struct TControl::Impl {
    QPointer<QWidget> widget;
    bool autoSize = false;
};

struct TForm::Impl {
    std::unique_ptr<QWidget> window;
};

namespace qt {

inline QString ToQt(const std::string& text) {
    return QString::fromUtf8(text);
}
inline std::string FromQt(const QString& text) {
    return text.toUtf8().toStdString();
}
// A figure at 96 dpi in this screen's pixels.
int Scaled(int designPixels);
// The window of a form, for its controls to live in.
QWidget* WindowOf(TForm& form);
// Screen readers are told the form's window as a frame, and the directory list's entries as
// folders that open.
void TellAsForm(QWidget& window);
void TellAsFolderList(QListWidget& list);

} // namespace qt
} // namespace platform
