// SPDX-License-Identifier: GPL-2.0-or-later
// Widget tests run on Qt's offscreen platform: no display needed. A platform
// set from outside (xcb on a virtual display) is kept, to check a real one.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
