// The runs whose launcher entry's progress launcher_progress_test.sh hears on a session bus of
// its own: each case runs alone, and makes sure that what it sent has reached the bus before
// the program ends.
#include "tests/window/progress_runs.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QString>

namespace window_testing {
namespace {

class LauncherProgressTest : public ProgressRunTest {
protected:
    // A mark on the bus for each file operation, through the connection the progress goes by,
    // so that it is heard in order among the launcher entry's signals.
    void Touched() override {
        QDBusMessage mark = QDBusMessage::createSignal(
            QStringLiteral("/test"), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"));
        mark << QStringLiteral("work:");
        (void)QDBusConnection::sessionBus().send(mark);
    }

    void TearDown() override {
        // A call through the connection the signals went by is answered only after the bus
        // has had them, in order.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";
        EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.DBus")));
    }
};

TEST_F(LauncherProgressTest, LongRun) {
    LongRun();
}

TEST_F(LauncherProgressTest, LongRunEndingInError) {
    LongRun(150);
}

TEST_F(LauncherProgressTest, LongRecovery) {
    LongRecovery();
}

TEST_F(LauncherProgressTest, ShortRun) {
    ShortRun();
}

} // namespace
} // namespace window_testing
