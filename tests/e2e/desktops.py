# SPDX-License-Identifier: GPL-2.0-or-later
"""The desktops users run, as tray hosts for the end-to-end tests: XFCE's and
LXQt's panels on Xvfb, waybar under a headless sway without XWayland, GNOME Shell headless
with the AppIndicator extension. Each is a Session whose tray is that
desktop's panel instead of trayer, with a private session bus the panel and
the program share (the StatusNotifier watcher and the menu live on it).
Every process is started here and stopped by its PID."""
import glob
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

import dbus

from harness import Failure, Session, Window, check, patience, poll
from status_notifier import Host, check_menu

PANEL_CONFIGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktops")
DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                             "invalid.calidor.Calidor.desktop")
# One of the names GNOME Shell answers its window list to.
PORTAL_NAME = "org.freedesktop.impl.portal.desktop.gtk"


class DesktopSession(Session):
    """A desktop with a StatusNotifier host; subclasses start the display
    and the panel, and tell whether the program's window shows."""

    desktop = "?"

    def __init__(self, name, binary, artifacts_dir, **kwargs):
        super().__init__(name, binary, artifacts_dir, tray=False, **kwargs)
        # The program picks its platform as on a user's desktop.
        del self.env["QT_QPA_PLATFORM"]
        self.panel = None
        self.host = None

    def __enter__(self):
        try:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_private_bus("session")
            self._start_display()
            if self.want_window_manager:
                self._start_window_manager()
            self._start_system_bus()
            self.host = Host(self.env["DBUS_SESSION_BUS_ADDRESS"])
            self.start_panel()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        if self.host:
            self.host.close()
            self.host = None
        super().stop()

    def log(self, name):
        return open(os.path.join(self.artifacts, name), "w")

    def copy_config(self, name, target):
        """A panel's configuration from tests/e2e/desktops/ into the private
        XDG_CONFIG_HOME."""
        path = os.path.join(self.config_home, target)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy(os.path.join(PANEL_CONFIGS, name), path)

    def start_panel(self):
        started = time.monotonic()
        self.panel = self._spawn("panel", self.panel_argv(), stderr=self.log(f"panel-{time.monotonic_ns()}.stderr"))
        poll(self.host.watcher_ready, 60, f"{self.desktop}'s StatusNotifier host", interval=0.2)
        print(f"{self.desktop}: tray host ready {time.monotonic() - started:.2f} s after the panel's start")

    def restart_panel(self):
        """The panel ends (as when it crashes) and comes back."""
        self.stop_panel()
        self.start_panel()

    def stop_panel(self):
        self._stop_process(self.panel)
        poll(lambda: not self.host.watcher_ready(), 10, "the watcher to go with the panel")

    def panel_argv(self):
        raise NotImplementedError

    def app_window(self):
        """The monitor window when it shows, else None."""
        raise NotImplementedError

    # Where Exit must have saved the window.
    saved_place = (300, 300)

    def check_window_place(self, window):
        """The window opens where the settings put it (300,300)."""
        print(f"{self.desktop}: window {window.width}x{window.height} at {window.x},{window.y}")
        check((window.x, window.y) == (300, 300), f"the window opened at {window.x},{window.y}, not at 300,300")


class X11Panel(DesktopSession):
    """A panel on Xvfb: its notification area can be looked at and clicked."""

    # The X class name of the panel's window, which holds the notification area.
    panel_window_class = None

    def tray_area(self):
        """The panel's window (the one of its class wider than a plugin's), or None."""
        for w in self.tree():
            if w[2] == self.panel_window_class and w[6] > 100:
                return Window(w[1], w[4], w[5], w[6], w[7], True)
        return None

    def app_window(self):
        return self.monitor_window()

    def tray_icon(self):
        """The program's XEmbed icon docked in the panel's notification area
        (its window inside the panel's), or None; a StatusNotifier item has
        no window of the program's there, the panel draws it."""
        windows = self.tree()
        for i, w in enumerate(windows):
            if w[2] != self.panel_window_class or w[6] <= 100:
                continue
            for inner in windows[i + 1:]:
                if inner[0] <= w[0]:
                    break
                if any(c.lower() == "calidor" for c in inner[3]) and inner[6] >= 8:
                    window = self.window(inner[1])
                    if window and window.viewable:
                        return window
        return None

    def new_popup(self, before):
        """A menu-sized override-redirect window that was not there before."""
        for w in self.tree():
            if w[1] in before or w[6] < 40 or w[7] < 60:
                continue
            window = self.window(w[1])
            if window and window.viewable and window.popup:
                return window
        return None


class XfceSession(X11Panel):
    """xfce4-panel 4.18 with only its notification-area plugin (XEmbed and
    StatusNotifier), on Xvfb with xfwm4, XFCE's window manager, their
    settings in a private xfconf."""

    desktop = "XFCE panel + xfwm4 (X11)"
    # Its only plugin is the notification area.
    panel_window_class = "xfce4-panel"

    def __init__(self, name, binary, artifacts_dir, **kwargs):
        super().__init__(name, binary, artifacts_dir, window_manager=True, **kwargs)

    def __enter__(self):
        self.copy_config("xfce4-panel.xml", "xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml")
        return super().__enter__()

    def _start_xfconfd(self):
        if not any(label == "xfconfd" for label, _ in self.processes):
            self._spawn("xfconfd", ["/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"],
                        stderr=self.log("xfconfd.stderr"))

    def _start_window_manager(self):
        self._start_xfconfd()
        # No compositing: Xvfb has none of the extensions it would use.
        self._spawn("xfwm4", ["xfwm4", "--compositor=off", "--sm-client-disable"], stderr=self.log("xfwm4.stderr"))
        poll(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", ok=False).stdout, 30,
             "xfwm4")

    def check_window_place(self, window):
        super().check_window_place(window)
        check_managed_window(self, window, "xfwm4")

    def panel_argv(self):
        self._start_xfconfd()
        return ["xfce4-panel", "--disable-wm-check"]

    def restart_panel(self):
        # The plugin runs in a process of the panel's own (wrapper-2.0), which
        # owns the watcher: it ends with the panel.
        plugin = self.host.watcher_pid()
        super().restart_panel()
        check(not os.path.exists(f"/proc/{plugin}") or _zombie(plugin), "the panel's plugin outlived the panel")

    def restart_panel_in_place(self):
        """What a user types after an update, xfce4-panel -r: the running
        panel ends its plugins, starts a panel anew and ends."""
        plugin = self.host.watcher_pid()
        self.x("xfce4-panel", "-r")
        # The notification area's plugin (the tray selection's and the
        # watcher's owner) goes, and a new one comes.
        poll(lambda: not os.path.exists(f"/proc/{plugin}") or _zombie(plugin), 10,
             "the notification area's plugin to end at the panel's restart")
        started = time.monotonic()
        def new_host():
            try:
                return self.host.watcher_ready() and self.host.watcher_pid() != plugin
            except dbus.DBusException:
                # The name changed owners between the two questions.
                return False
        poll(new_host, 60, "the restarted panel's notification area", interval=0.2)
        print(f"{self.desktop}: tray host back {time.monotonic() - started:.2f} s after the old one ended")
        # The panel restarts by starting itself anew and ending: the new
        # panel, the parent of the new plugin, is stopped with the rest.
        panel = _parent(self.host.watcher_pid())
        check(_command(panel) == "xfce4-panel", f"the new plugin's parent is {_command(panel)!r}, not the panel")
        poll(lambda: self.panel.poll() is not None, 10, "the old panel to end at the restart")
        self.panel = AdoptedProcess(panel)
        self.processes.append(("panel", self.panel))



class LxqtSession(X11Panel):
    """lxqt-panel 1.2 with only its StatusNotifier plugin, on Xvfb with
    openbox, LXQt's usual window manager."""

    desktop = "LXQt panel + openbox (X11)"
    panel_window_class = "LXQt Panel"

    def __init__(self, name, binary, artifacts_dir, **kwargs):
        super().__init__(name, binary, artifacts_dir, window_manager=True, **kwargs)

    def __enter__(self):
        self.copy_config("lxqt-panel.conf", "lxqt/panel.conf")
        return super().__enter__()

    def check_window_place(self, window):
        super().check_window_place(window)
        check_managed_window(self, window, "openbox")

    def panel_argv(self):
        return ["lxqt-panel"]



class AdoptedProcess:
    """A process the test did not start but stops by its PID as those it
    did (the part of Popen the session uses)."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        return 0 if _zombie(self.pid) else None

    def send_signal(self, how):
        try:
            os.kill(self.pid, how)
        except ProcessLookupError:
            pass

    def kill(self):
        self.send_signal(signal.SIGKILL)

    def wait(self, timeout=None):
        try:
            poll(lambda: self.poll() is not None, timeout / patience() if timeout else 3600, f"process {self.pid} to end")
        except Failure:
            raise subprocess.TimeoutExpired(str(self.pid), timeout)
        return 0


def _parent(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().split(")")[-1].split()[1])


def _command(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except FileNotFoundError:
        return None


def _zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] == "Z"
    except FileNotFoundError:
        return True


class SwaySession(DesktopSession):
    """sway 1.7 headless (no GPU, no input devices) with waybar's tray.
    Without XWayland the program has no DISPLAY and runs on Qt's Wayland
    platform; with it, it has both, as in a user's sway session."""

    # sway refuses to run as root (it could not drop the privilege for
    # good), so it runs as nobody, in a runtime folder of that user's; the
    # clients, root, reach its socket by its full path.
    COMPOSITOR_UID = 65534

    def __init__(self, name, binary, artifacts_dir, xwayland=False, **kwargs):
        super().__init__(name, binary, artifacts_dir, **kwargs)
        self.xwayland = xwayland
        if not xwayland:
            self.saved_place = (300, 300)
        self.desktop = f"sway + waybar ({'XWayland' if xwayland else 'Wayland, no XWayland'})"

    def _start_display(self):
        self.copy_config("waybar.json", "waybar/config")
        runtime = tempfile.mkdtemp(prefix="calidor-e2e-sway-")
        self.sway_runtime = runtime
        config = os.path.join(runtime, "config")
        with open(os.path.join(PANEL_CONFIGS, "sway.config")) as f:
            text = f.read()
        with open(config, "w") as f:
            # "force": XWayland starts with sway rather than at its first client.
            f.write(text.replace("xwayland disable", "xwayland force") if self.xwayland else text)
        os.chown(runtime, self.COMPOSITOR_UID, self.COMPOSITOR_UID)
        os.chmod(runtime, 0o700)
        sway_env = dict(self.env, XDG_RUNTIME_DIR=runtime, HOME=runtime, WLR_BACKENDS="headless",
                        WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1")
        uid = str(self.COMPOSITOR_UID)
        sway = self._spawn("sway", ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "sway",
                                    "--config", config], env=sway_env, stderr=self.log("sway.stderr"))
        socket = poll(lambda: glob.glob(os.path.join(runtime, "wayland-*[0-9]")), 30, "sway's Wayland socket")
        ipc = poll(lambda: glob.glob(os.path.join(runtime, "sway-ipc.*.sock")), 30, "sway's IPC socket")
        self.env["WAYLAND_DISPLAY"] = socket[0]
        self.env["SWAYSOCK"] = ipc[0]
        self.env.pop("DISPLAY", None)
        if self.xwayland:
            self.env["DISPLAY"] = poll(lambda: x_display_of(sway.pid), 30, "sway's XWayland")
            # Its XWayland lets in its own user only: the compositor's user
            # lets root's clients in too.
            subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "xhost",
                            "+si:localuser:root"], env=self.env, check=True, capture_output=True, timeout=30)

    def stop(self):
        super().stop()
        shutil.rmtree(getattr(self, "sway_runtime", ""), ignore_errors=True)

    def panel_argv(self):
        return ["waybar", "--config", os.path.join(self.config_home, "waybar", "config")]

    def sway_tree(self):
        out = subprocess.run(["swaymsg", "-t", "get_tree", "--raw"], env=self.env, capture_output=True, text=True,
                             timeout=30)
        return json.loads(out.stdout) if out.returncode == 0 else {}

    def app_node(self):
        """The program's window in sway's tree, with whether it floats."""
        def walk(node, floating):
            if node.get("pid") == self.app.pid and node.get("visible"):
                return dict(node, floating=floating)
            for child in node.get("nodes", []):
                found = walk(child, floating)
                if found:
                    return found
            for child in node.get("floating_nodes", []):
                found = walk(child, True)
                if found:
                    return found
            return None
        return walk(self.sway_tree(), False)

    def app_window(self):
        return self.app_node()

    # sway puts the window where it likes. Through XWayland the program learns
    # that place and may save it; on Wayland itself it never learns it, and the
    # place it had stays saved.
    saved_place = None

    def check_window_place(self, node):
        """A compositor that places every window itself floats this small
        one where it likes: it must not tile it across the screen."""
        rect = node["rect"]
        print(f"{self.desktop}: window {rect['width']}x{rect['height']} at {rect['x']},{rect['y']}, "
              f"{'floating' if node['floating'] else 'tiled'}")
        check(node["floating"] and rect["width"] < 400 and rect["height"] < 200,
              f"sway tiles the window or makes it large: {rect}, floating={node['floating']}")


def run_status_notifier_scenario(s, right_click_exit=None):
    """One start of the program on the desktop: the item registers with the
    panel's watcher, its menu is read and used as the host does (the five
    items, Open and Close following the window), the icon's activation
    toggles the window, a menu id that does not exist gets no entry, the
    panel restarts and gets the item and its menu again, an alarm pops the
    hidden window up, and Exit (by the host's event, or right_click_exit's
    real click) ends the program with 0 after it saved."""
    started = time.monotonic()
    s.write_hive(MonitorWindowMode=0, xPosition=300, yPosition=300, ErrAct1Switch=1, AlwaysOnTop=1)
    s.start_app(wait_for_tray=False)
    item = poll(lambda: program_ended(s) or s.host.item_of(s.app.pid), 20,
                "the program's item to register with the watcher", interval=0.1)
    print(f"{s.desktop}: tray item registered {time.monotonic() - s.started_at:.2f} s after start")
    check_item(s, item)

    menu = s.host.menu_of(item)
    entries = check_menu_now(s, menu, window_open=False)
    check(s.app_window() is None, "the window shows at a start with MonitorWindowMode 0")

    s.host.click(menu, entries["Open"])
    window = poll(s.app_window, 10, "the window to open on the menu's Open")
    s.check_window_place(window)
    entries = check_menu_now(s, menu, window_open=True)
    s.host.click(menu, entries["Close"])
    poll(lambda: s.app_window() is None, 10, "the window to hide on the menu's Close")
    entries = check_menu_now(s, menu, window_open=False)

    # A click on the icon, which a StatusNotifier host sends as Activate,
    # toggles the window as a double-click does in an XEmbed tray.
    s.host.activate(item)
    poll(s.app_window, 10, "the window to open on the icon's activation")
    s.host.activate(item)
    poll(lambda: s.app_window() is None, 10, "the window to hide on the icon's second activation")
    check_menu_now(s, menu, window_open=False)

    # A host holding an old layout may ask for an entry that is gone: it gets
    # an error or, as Qt's exporter answers, an empty entry; never an entry
    # with items, and the program goes on.
    answer = s.host.unknown_entry_answer(menu, 987654)
    print(f"{s.desktop}: GetLayout of a missing entry answered {answer}")
    check(isinstance(answer, str) or (not answer[1] and not answer[2]),
          f"GetLayout of an entry that does not exist answered as if it existed: {answer}")
    check(s.app.poll() is None, "GetLayout of an entry that does not exist ended the program")
    check_menu_now(s, menu, window_open=False)

    restart = time.monotonic()
    s.restart_panel()
    item = s.host.wait_item(s.app.pid, timeout=20)
    check_item(s, item)
    menu = s.host.menu_of(item)
    entries = check_menu_now(s, menu, window_open=False)
    print(f"{s.desktop}: item and menu back {time.monotonic() - restart:.2f} s after the panel's restart")

    # The board heats past the limit: the armed window action pops the
    # hidden window up, and the menu the host reads follows it.
    s.set_temperature(70.0)
    window = poll(s.app_window, 10, "the alarm to open the hidden window")
    print(f"{s.desktop}: the alarm opened the window {time.monotonic() - restart:.2f} s after the panel's restart")
    entries = check_menu_now(s, menu, window_open=True)
    if right_click_exit:
        right_click_exit(s)
    else:
        s.host.click(menu, entries["Exit"])
    check(s.wait_exit() == 0, f"Exit ended the program with {s.app.returncode}")
    saved = s.read_hive()
    check((saved.get("MonitorWindowMode"), saved.get("ErrAct1Switch")) == (1, 0),
          f"Exit did not save the open window and the fired action disarmed: {saved}")
    place = (saved.get("xPosition"), saved.get("yPosition"))
    print(f"{s.desktop}: Exit saved the window at {place[0]},{place[1]}")
    check(s.saved_place is None or place == s.saved_place, f"Exit saved the window at {place}, not at {s.saved_place}")
    s.check_stderr()
    print(f"{s.desktop}: scenario took {time.monotonic() - started:.1f} s")
    return window


def check_item(s, item):
    """What a host reads of the item to show it: shown, with a picture and
    the program's tooltip."""
    props = s.host.item_properties(item)
    check(props.get("Status") != "Passive", "the item asks the host to hide it")
    check(len(props.get("IconPixmap", [])) > 0 or props.get("IconName"), "the item has no picture")
    # (icon name, pixmaps, title, text): the title is the tip.
    tip = props.get("ToolTip")
    check(tip is not None and str(tip[2]).startswith("Calidor Ver."), f"the item's tooltip is {tip!r}")


def check_managed_window(s, window, manager):
    """Under a window manager: the states it keeps for its stacking and for
    a panel's window list say on top and off the list, and a drag by the
    window's own surface moves it (through XWayland, too), where Exit must
    then save it."""
    wanted = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}
    states = poll(lambda: s.net_wm_state(window.id) >= wanted and s.net_wm_state(window.id), 5,
                  f"{manager} to keep the window on top and off the window list")
    print(f"{s.desktop}: window states {' '.join(sorted(states))}")
    s.drag(window.x + 3, window.y + 20, window.x + 103, window.y + 120)
    poll(lambda: (lambda w: w and (w.x, w.y) == (400, 400))(s.app_window()), 5,
         f"the window to follow the drag to 400,400 under {manager}")
    s.saved_place = (400, 400)


def program_ended(s):
    """Fails the test at once when the program has ended, with what it said."""
    if s.app.poll() is not None:
        raise Failure(f"the program ended with {s.app.returncode}: {s.app_stderr_text().strip()}")
    return None


def check_menu_now(s, menu, window_open):
    return check_menu(s.host.layout(menu), window_open)


class GnomeSession(DesktopSession):
    """GNOME Shell 43 headless (a virtual monitor, software rendering) with
    the AppIndicator extension enabled through a private GSettings keyfile;
    the program runs on its XWayland, as on a user's GNOME session."""

    desktop = "GNOME Shell + AppIndicator (Wayland, XWayland)"
    EXTENSION = "ubuntu-appindicators@ubuntu.com"

    def __init__(self, name, binary, artifacts_dir, extension=True, **kwargs):
        super().__init__(name, binary, artifacts_dir, **kwargs)
        self.extension = extension
        if not extension:
            self.desktop = "GNOME Shell, no extension (Wayland, XWayland)"
        self.env["GSETTINGS_BACKEND"] = "keyfile"

    def _start_display(self):
        if self.extension:
            self.copy_config("gnome-shell.keyfile", "glib-2.0/settings/keyfile")
        else:
            self.copy_config("gnome-shell-no-extension.keyfile", "glib-2.0/settings/keyfile")
        # The program's menu entry, as the package installs it, with the
        # program under test to run.
        with open(DESKTOP_ENTRY) as f:
            entry = f.read().replace("\nExec=calidor\n", f"\nExec={self.binary}\n")
        applications = os.path.join(self.home, ".local", "share", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, os.path.basename(DESKTOP_ENTRY)), "w") as f:
            f.write(entry)

    def windows_by_app(self):
        """What GNOME Shell knows of each of its windows: {title: (wm-class,
        the id of the application it groups the window under)}. The shell
        answers only the desktop portal's names, which the test takes on its
        private session bus."""
        if self.host.bus.request_name(PORTAL_NAME) not in (dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER,
                                                           dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
            raise Failure(f"cannot take {PORTAL_NAME} on the session bus")

        def ask():
            try:
                return self.host.bus.call_blocking("org.gnome.Shell", "/org/gnome/Shell/Introspect",
                                                   "org.gnome.Shell.Introspect", "GetWindows", "", ())
            except dbus.DBusException as e:
                # The shell learns the name's new owner a moment later.
                if "not allowed" in str(e):
                    return None
                raise
        windows = poll(ask, 10, "GNOME Shell to answer the portal's name")
        return {str(w.get("title", "")): (str(w.get("wm-class", "")), str(w["app-id"])) for w in windows.values()}

    def start_panel(self):
        started = time.monotonic()
        if self.panel is None:
            self.panel = self._spawn("gnome-shell", ["gnome-shell", "--headless", "--wayland", "--virtual-monitor",
                                                     "1024x768"], stderr=self.log("gnome-shell.stderr"))
            self.env["WAYLAND_DISPLAY"] = poll(lambda: _wayland_socket(self.runtime), 60, "GNOME Shell's Wayland socket")
            self.env["DISPLAY"] = poll(lambda: x_display_of(self.panel.pid), 60, "GNOME Shell's XWayland")
            # Its XWayland lets in only the holders of the cookie it wrote.
            self.env["XAUTHORITY"] = poll(lambda: glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*")),
                                          30, "XWayland's authority file")[0]
            # The shell starts XWayland at its first client, which on a busy
            # machine takes longer than the program waits for a display.
            poll(lambda: self.x("xdpyinfo", ok=False).returncode == 0, 60, "GNOME Shell's XWayland to answer")
            poll(lambda: self.host.bus.name_has_owner("org.gnome.Shell"), 60, "GNOME Shell on the session bus")
            print(f"{self.desktop}: shell up {time.monotonic() - started:.2f} s after its start")
        else:
            self._extensions("EnableExtension")
        if self.extension:
            started = time.monotonic()
            poll(self.host.watcher_ready, 60, f"{self.desktop}'s StatusNotifier host", interval=0.2)
            print(f"{self.desktop}: tray host ready {time.monotonic() - started:.2f} s after the extension's start")

    def check_window_place(self, window):
        super().check_window_place(window)
        check_managed_window(self, window, "GNOME Shell")

    def restart_panel(self):
        """The extension is switched off and on again: its watcher and host
        go and come back while the shell and XWayland stay."""
        self._extensions("DisableExtension")
        poll(lambda: not self.host.watcher_ready(), 10, "the watcher to go with the extension")
        self.start_panel()

    def _extensions(self, method):
        self.host.bus.call_blocking("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions", method, "s",
                                    (self.EXTENSION,))

    def app_window(self):
        return self.monitor_window()


def _wayland_socket(runtime):
    sockets = glob.glob(os.path.join(runtime, "wayland-*[0-9]"))
    return sockets[0] if sockets else None


def x_display_of(compositor):
    """The public display of the XWayland a compositor started: mutter and
    wlroots take the X lock files themselves, with their own PID in them,
    and the lowest of their displays is the one for clients."""
    ours = []
    for lock in glob.glob("/tmp/.X*-lock"):
        try:
            with open(lock) as f:
                # wlroots ends the PID with a NUL byte.
                if int(f.read().replace("\0", "").strip()) == compositor:
                    ours.append(int(os.path.basename(lock)[2:-5]))
        except (OSError, ValueError):
            continue
    return f":{min(ours)}" if ours else None
