#include "TrayIcons.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdio>
#include <cstring>

#include "WindowRegistry.h"

namespace {

constexpr const char* kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kStatusNotifierWatcherPath = "/StatusNotifierWatcher";
constexpr int kWatcherTimeoutMs = 1000;

// The question Qt asks before it shows icons as StatusNotifierItems: is a
// watcher there, and does it have a host that displays the items?
bool AskStatusNotifierWatcher() {
    // Without a session bus address libdbus would try to launch a bus of its
    // own; Qt then has no StatusNotifier tray either.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kStatusNotifierWatcher), QString::fromLatin1(kStatusNotifierWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kStatusNotifierWatcher) << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kWatcherTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

}  // namespace

UINT TrayMouseMessage(QSystemTrayIcon::ActivationReason reason, bool statusNotifierHost) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return statusNotifierHost ? WM_LBUTTONDBLCLK : WM_LBUTTONUP;
        case QSystemTrayIcon::DoubleClick:
            return WM_LBUTTONDBLCLK;
        case QSystemTrayIcon::Context:
            return WM_RBUTTONDOWN;
        case QSystemTrayIcon::MiddleClick:
            return WM_MBUTTONDOWN;
        case QSystemTrayIcon::Unknown:
            break;
    }
    return 0;
}

bool StatusNotifierHostPresent() {
    // Qt makes this choice once per process, at its first tray icon, and keeps
    // it; so do we, or the mapping of "Activate" would not match the tray.
    static const bool present = AskStatusNotifierWatcher();
    return present;
}

TrayIcon::TrayIcon(HWND owner, UINT id, bool statusNotifierHost)
    : owner_(owner), id_(id), statusNotifierHost_(statusNotifierHost) {
    // Queued: the owner's handler may open a menu or remove this very icon,
    // which must not happen inside the tray widget's own mouse event.
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated, Qt::QueuedConnection);
}

void TrayIcon::Apply(const NOTIFYICONDATAA& data) {
    if (data.uFlags & NIF_MESSAGE) callbackMessage_ = data.uCallbackMessage;
    // The program sets the picture after every sample; redrawing the same
    // picture in the tray on each of them would only cost time.
    if ((data.uFlags & NIF_ICON) && data.hIcon != picture_) {
        picture_ = data.hIcon;
        icon_.setIcon(WindowRegistry::Icon(data.hIcon));
    }
    if (data.uFlags & NIF_TIP)
        icon_.setToolTip(
            QString::fromLocal8Bit(data.szTip, static_cast<qsizetype>(strnlen(data.szTip, sizeof data.szTip))));
}

void TrayIcon::Show() {
    // Kept shown also while no tray exists: Qt docks a shown icon as soon as
    // a tray appears, and again when the tray is restarted.
    icon_.show();
}

void TrayIcon::Remove() {
    removed_ = true;
    icon_.hide();
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    const UINT mouse = TrayMouseMessage(reason, statusNotifierHost_);
    if (removed_ || !callbackMessage_ || !mouse) return;
    WindowRegistry::Send(owner_, callbackMessage_, id_, static_cast<LPARAM>(mouse));
}

TrayIcons::TrayIcons() = default;
TrayIcons::~TrayIcons() = default;

BOOL TrayIcons::Notify(DWORD message, const NOTIFYICONDATAA& data) {
    const auto key = std::make_pair(data.hWnd, data.uID);
    auto it = icons_.find(key);
    switch (message) {
        case NIM_ADD: {
            if (it != icons_.end()) return FALSE;
            if (!QSystemTrayIcon::isSystemTrayAvailable() && !warnedNoTray_) {
                warnedNoTray_ = true;
                std::fprintf(stderr, "Calidor: no system tray found; the icon will appear when a tray starts\n");
            }
            auto icon =
                std::unique_ptr<TrayIcon, LaterDeleter>(new TrayIcon(data.hWnd, data.uID, StatusNotifierHostPresent()));
            icon->Apply(data);
            icon->Show();
            icons_.emplace(key, std::move(icon));
            return TRUE;
        }
        case NIM_MODIFY:
            if (it == icons_.end()) return FALSE;
            it->second->Apply(data);
            return TRUE;
        case NIM_DELETE:
            if (it == icons_.end()) return FALSE;
            it->second->Remove();
            icons_.erase(it);
            return TRUE;
    }
    return FALSE;
}

TrayIcon* TrayIcons::Find(HWND owner, UINT id) const {
    auto it = icons_.find(std::make_pair(owner, id));
    return it == icons_.end() ? nullptr : it->second.get();
}
