// Entry point of every test executable: error reports never open a message box.
#include <gtest/gtest.h>

#include "platform/error_report.h"

int main(int argc, char** argv) {
    velm::platform::SetHeadless(true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
