// Runs the window tests with the application object of the Windows build.
#include "platform/forms/forms.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
