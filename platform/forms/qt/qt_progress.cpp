// Qt backend of the progress outside the window: the launcher entry's, which docks and task
// managers read from the session bus, for the desktop entry the application names.
#include "platform/forms/busy.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QString>
#include <QVariantMap>

namespace platform {

namespace {

void Update(double progress, bool visible) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/io/github/traymixer/TrayMixer"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << QStringLiteral("application://") + QGuiApplication::desktopFileName() +
                  QStringLiteral(".desktop")
           << QVariantMap{{QStringLiteral("progress"), progress},
                          {QStringLiteral("progress-visible"), visible}};
    // Without a session bus nobody reads the launcher entry, and nothing is lost.
    (void)QDBusConnection::sessionBus().send(signal);
}

} // namespace

void busy::ShowProgress(double fraction) {
    Update(fraction, true);
}

void busy::ClearProgress() {
    Update(0, false);
}

} // namespace platform
