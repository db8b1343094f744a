// SPDX-License-Identifier: GPL-2.0-or-later
// Later starts reaching the running program over its single-instance marker:
// each request is taken and its connection let go, and Qt has nothing to say
// about it (a notifier left watching a closed descriptor makes its event
// dispatcher warn on stderr at every later start).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <functional>
#include <string>
#include <vector>

#include "PrivateNetwork.h"
#include "TestTime.h"
#include "platform/linux/desktop/SecondStarts.h"
#include "platform/linux/InstanceLock.h"

namespace {

const auto* const kPrivateNetwork = ::testing::AddGlobalTestEnvironment(new PrivateNetworkEnvironment);

std::vector<std::string> qtSaid;

void KeepQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    qtSaid.push_back(message.toStdString());
}

// Runs the event loop until done() holds or the time is up, then lets
// deferred deletions run.
bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000 * TimeFactor()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return true;
}

TEST(SecondStarts, EveryLaterStartIsHeardAndQtSaysNothing) {
    ASSERT_TRUE(InstanceLock::TryAcquire("CalidorSecondStartsTest"));
    int shown = 0;
    const QtMessageHandler previous = qInstallMessageHandler(KeepQtMessage);
    {
        SecondStarts starts(InstanceLock::RequestSocket());
        QObject::connect(&starts, &SecondStarts::ShowWindowRequested, [&] { ++shown; });
        for (int start = 1; start <= 3; ++start) {
            ASSERT_TRUE(InstanceLock::AskHolder("CalidorSecondStartsTest", InstanceLock::kShowWindow));
            EXPECT_TRUE(PumpUntil([&] { return shown == start; })) << "start " << start << " was not heard";
        }
        // A start that connects and says nothing yet is still pending when
        // the program ends.
        ASSERT_TRUE(InstanceLock::AskHolder("CalidorSecondStartsTest", "unknown"));
        PumpUntil([] { return true; });
    }
    PumpUntil([] { return true; });
    qInstallMessageHandler(previous);
    InstanceLock::Release();
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(qtSaid, std::vector<std::string>{});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
