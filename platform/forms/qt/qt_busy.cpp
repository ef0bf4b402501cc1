// Qt backend of the busy state: the wait cursor over the whole application, and an event
// filter that drops the user's input and the window manager's close while the windows repaint.
#include "platform/forms/busy.h"
#include "platform/forms/qt/qt_impl.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

namespace platform {

namespace {

class DropInput : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        case QEvent::Close:
            // The window manager's close button: the window stays until the run is done.
            return event->spontaneous();
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

DropInput& Filter() {
    static DropInput filter;
    return filter;
}

} // namespace

void busy::Engage() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    qApp->installEventFilter(&Filter());
}

void busy::Disengage() {
    Drain();
    qApp->removeEventFilter(&Filter());
    QApplication::restoreOverrideCursor();
}

void busy::Drain() {
    QApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace platform
