// Runs the window tests on Qt's offscreen platform unless a display is asked for.
#include "platform/forms/forms.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    ::testing::InitGoogleTest(&argc, argv);
    platform::TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
