#include "PowerActions.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QString>

namespace {

constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

// Each request has a connection of its own: Qt keeps a failed connection to
// the system bus for the life of the process under the shared name, so a bus
// that starts later would never be reached.
QString NewConnectionName() {
    static QAtomicInteger<int> counter;
    return QStringLiteral("calidor-power-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

const char* LogindMethodName(PowerAction action) {
    switch (action) {
        case PowerAction::PowerOff:
            return "PowerOff";
        case PowerAction::Reboot:
            return "Reboot";
        case PowerAction::Suspend:
            return "Suspend";
        case PowerAction::Hibernate:
            return "Hibernate";
    }
    return "";
}

bool RequestPowerAction(PowerAction action) {
    const QString name = NewConnectionName();
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return false;
    }
    QDBusMessage request = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                          QString::fromLatin1(LogindMethodName(action)));
    request << false;  // interactive: never ask the user for authentication
    // The connection stays open until the call ends, so the request is surely
    // flushed to the bus; then it is dropped. The result is not looked at.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [name](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusConnection::disconnectFromBus(name);
    });
    return true;
}
