# SPDX-License-Identifier: GPL-2.0-or-later
"""The host's side of a StatusNotifier tray, asked over D-Bus as a panel asks:
the watcher's list of items, an item's properties and its menu
(com.canonical.dbusmenu: the layout, AboutToShow and the "clicked" event a
host sends when an entry is chosen)."""
import time

import dbus

from harness import check, poll

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
DBUSMENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


class MenuEntry:
    """One child of the menu's root as GetLayout gives it."""

    def __init__(self, entry_id, props):
        self.id = int(entry_id)
        self.separator = str(props.get("type", "standard")) == "separator"
        # Hosts show "_" as the mnemonic mark and drop it from the text.
        self.label = str(props.get("label", "")).replace("_", "")
        self.enabled = bool(props.get("enabled", True))
        self.visible = bool(props.get("visible", True))

    def __repr__(self):
        if self.separator:
            return "-"
        return f"{self.label}{'' if self.enabled else ' (disabled)'}"


class Host:
    """A connection to the session bus the panel and the program share."""

    def __init__(self, address):
        self.bus = dbus.bus.BusConnection(address)

    def close(self):
        self.bus.close()

    def _get(self, service, path, interface, name):
        return self.bus.get_object(service, path, introspect=False).Get(interface, name, dbus_interface=PROPERTIES)

    def watcher_ready(self):
        """True once a watcher runs and a host has registered with it."""
        try:
            return bool(self._get(WATCHER, WATCHER_PATH, WATCHER, "IsStatusNotifierHostRegistered"))
        except dbus.DBusException:
            return False

    def watcher_pid(self):
        owner = self.bus.get_name_owner(WATCHER)
        return int(self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "GetConnectionUnixProcessID", "s", (owner,)))

    def registered_items(self):
        try:
            return [str(i) for i in self._get(WATCHER, WATCHER_PATH, WATCHER, "RegisteredStatusNotifierItems")]
        except dbus.DBusException:
            return []

    def item_of(self, pid):
        """The (service, path) of the item the process registered, or None."""
        for entry in self.registered_items():
            # Watchers keep "service/path" (XFCE, waybar), "service@/path"
            # (GNOME's extension) or only the service (the default path).
            service, _, path = entry.replace("@/", "/", 1).partition("/")
            try:
                owner_pid = self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s",
                                                   (service,))
            except dbus.DBusException:
                continue
            if int(owner_pid) == pid:
                return service, "/" + path if path else "/StatusNotifierItem"
        return None

    def wait_item(self, pid, timeout=10):
        return poll(lambda: self.item_of(pid), timeout, "the program's item to register with the watcher",
                    interval=0.1)

    def item_properties(self, item):
        service, path = item
        props = self.bus.get_object(service, path, introspect=False).GetAll(ITEM, dbus_interface=PROPERTIES)
        return {str(k): v for k, v in props.items()}

    def activate(self, item):
        """What a host sends on a click on the icon (hosts without a double
        click send only this)."""
        service, path = item
        self.bus.get_object(service, path, introspect=False).Activate(dbus.Int32(0), dbus.Int32(0),
                                                                       dbus_interface=ITEM)

    def menu_of(self, item):
        """The item's menu as (service, path); the path a host must not use
        when the item exports none fails the check."""
        path = str(self.item_properties(item).get("Menu", ""))
        check(path not in ("", "/", "/NO_DBUSMENU"),
              f"the item exports no menu (Menu={path or 'missing'}): a StatusNotifier host cannot show one")
        return item[0], path

    def _menu(self, menu):
        return dbus.Interface(self.bus.get_object(menu[0], menu[1], introspect=False), DBUSMENU)

    def layout(self, menu, parent=0):
        """The root's children as MenuEntry, after AboutToShow as hosts send
        it before they show the menu."""
        proxy = self._menu(menu)
        proxy.AboutToShow(dbus.Int32(parent))
        _revision, (_root, _props, children) = proxy.GetLayout(dbus.Int32(parent), dbus.Int32(-1),
                                                               dbus.Array([], signature="s"))
        return [MenuEntry(child[0], child[1]) for child in children]

    def unknown_entry_answer(self, menu, entry_id):
        """What a GetLayout for an entry that does not exist gets: a D-Bus
        error's name, or the layout given (id, properties, children)."""
        try:
            _revision, layout = self._menu(menu).GetLayout(dbus.Int32(entry_id), dbus.Int32(-1),
                                                           dbus.Array([], signature="s"))
        except dbus.DBusException as e:
            return e.get_dbus_name()
        return int(layout[0]), dict(layout[1]), list(layout[2])

    def click(self, menu, entry):
        """What a host sends when the user chooses the entry."""
        self._menu(menu).Event(dbus.Int32(entry.id), "clicked", dbus.Int32(0, variant_level=1),
                               dbus.UInt32(int(time.time()) & 0xFFFFFFFF))


TRAY_MENU = ["Open", "Close", "-", "Setting", "About", "-", "Exit"]


def check_menu(entries, window_open):
    """The five items with their separators, and Open/Close enabled as the
    window asks (Setting, About and Exit always, no dialog being open)."""
    shown = [e for e in entries if e.visible]
    check([("-" if e.separator else e.label) for e in shown] == TRAY_MENU,
          f"the menu over D-Bus is {shown}, not {TRAY_MENU}")
    by_label = {e.label: e for e in shown if not e.separator}
    wanted = {"Open": not window_open, "Close": window_open, "Setting": True, "About": True, "Exit": True}
    states = {label: by_label[label].enabled for label in wanted}
    check(states == wanted, f"with the window {'open' if window_open else 'hidden'} the enabled states are "
                            f"{states}, not {wanted}")
    return by_label

