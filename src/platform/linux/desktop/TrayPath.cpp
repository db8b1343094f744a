// SPDX-License-Identifier: GPL-2.0-or-later
// Which kind of tray icon Qt makes, asked of Qt itself.
#include <private/qguiapplication_p.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>

#include <memory>

#include "TrayIcons.h"

bool QtShowsStatusNotifierItems() {
    // A QSystemTrayIcon takes a platform tray icon from the platform theme
    // when the theme offers one (on Linux: Qt's StatusNotifierItem, exported
    // over D-Bus) and docks an XEmbed window of its own when it offers none.
    // The theme decides from one question to the StatusNotifierWatcher,
    // asked at the first icon and kept for the life of the process; asking
    // the theme as QSystemTrayIcon does therefore gets the answer every icon
    // of this process got, and asks the watcher nothing more.
    const QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    if (!theme) return false;
    const std::unique_ptr<QPlatformSystemTrayIcon> platformIcon(theme->createPlatformSystemTrayIcon());
    return platformIcon != nullptr;
}
