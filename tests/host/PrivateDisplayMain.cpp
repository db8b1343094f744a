// SPDX-License-Identifier: GPL-2.0-or-later
#include "PrivateDisplayMain.h"

#include <gtest/gtest.h>

#include <cstring>

#include "HostSession.h"

int RunOnPrivateDisplay(int argc, char** argv, const std::function<void(QApplication&)>& adjust) {
    // Listing needs neither Xvfb nor a QApplication, so it works where no X server can start.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {  // listing needs no display
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    ChildProcess xvfb;
    // Exit status 1 when no display came up; StartPrivateDisplay has said why on stderr.
    if (!StartPrivateDisplay(xvfb)) return 1;
    int status;
    {
        // The application lives only in this block, so it is destroyed and leaves the display
        // before Xvfb is stopped.
        QApplication app(argc, argv);
        if (adjust) adjust(app);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    xvfb.Stop();
    return status;
}
