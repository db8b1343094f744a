// SPDX-License-Identifier: GPL-2.0-or-later
#include "CommandLine.h"

#include <cstring>
#include <string_view>

#include "Version.h"

namespace {

// The status returned when an argument is neither Calidor's nor one of Qt's listed options.
constexpr int EXIT_USAGE = 2;

constexpr char USAGE[] =
    "Usage: calidor [--help] [--version] [Qt options]\n"
    "Shows the processor temperature, read from an LM75 on an Intel PIIX4 SMBus,\n"
    "in the system tray and a small window, and acts at the chosen limit.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this text and end\n"
    "  -v, --version  print the version and end\n"
    "Qt's own options (-platform, -display, -style, -session, ...) are passed on.\n"
    "\n"
    "Environment:\n"
    "  CALIDOR_PORTS     where the sensor is reached: kernel, ports, hwmon[:file],\n"
    "                    sim[:options], qtest:socket (unset: chosen by the machine)\n"
    "  CALIDOR_SIM_TEMP  file of milli-degrees Celsius for the simulated board\n"
    "  CALIDOR_SYSROOT   folder taken for / when looking in /sys and /dev\n"
    "  CALIDOR_WINVER    nt (default), win98 or other: the Windows family to behave as\n"
    "  CALIDOR_OPENER    program that opens the home page (default xdg-open)\n"
    "  XDG_CONFIG_HOME   folder of the settings and the log-on entry (~/.config)\n"
    "  HOME              the user's home, when XDG_CONFIG_HOME is unset\n"
    "  DISPLAY           the X display to show on\n"
    "  WAYLAND_DISPLAY, XDG_SESSION_TYPE, QT_QPA_PLATFORM\n"
    "                    on Wayland Calidor runs through XWayland where DISPLAY\n"
    "                    is set, else on Qt's Wayland platform, unless\n"
    "                    QT_QPA_PLATFORM names a platform\n"
    "  DBUS_SESSION_BUS_ADDRESS  the session bus (StatusNotifierItem tray hosts)\n"
    "  DBUS_SYSTEM_BUS_ADDRESS   the system bus (logind: shut down, suspend)\n"
    "  PATH              where the opener program is looked for\n"
    "\n"
    "calidor-probe(8), run as root, looks for the sensor and tells which PCI device\n"
    "number and address to choose. The manual: calidor(1).\n";

// Qt's generic and xcb options, as QGuiApplication and QApplication take
// them (one dash or two); those of the first table take the next argument.
constexpr std::string_view QT_OPTIONS_WITH_VALUE[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "session", "display", "geometry", "name", "title", "visual",
    "ncols", "style", "stylesheet", "dialogs",
};
// Qt options that stand alone and take no value.
constexpr std::string_view QT_FLAGS[] = {
    "reverse", "nograb", "dograb", "sync", "cmap", "widgetcount", "testability",
};

// An exact, case-sensitive match against every entry of the table, in order.
template <std::size_t N>
bool Contains(const std::string_view (&table)[N], std::string_view name) {
    for (const std::string_view entry : table) {
        if (entry == name) return true;
    }
    return false;
}

// The name of a Qt option without its dashes and any "=value".
std::string_view QtOptionName(std::string_view argument) {
    // Two leading dashes are dropped when present, else one: "--style=fusion" and "-style" both
    // give "style" here.
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    // With no '=', find gives npos and substr keeps the whole rest.
    return argument.substr(0, argument.find('='));
}

}  // namespace

// Arguments are scanned in order and the first answer ends the scan: with "calidor --help -bogus"
// the usage is printed and 0 returned, while with "calidor -bogus --help" the unknown option is
// reported and 2 returned.
std::optional<int> AnswerCommandLine(int argc, const char* const argv[], std::FILE* out, std::FILE* err) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(USAGE, out);
            // The status is 0 only if the text reached out; a failed flush gives 1.
            return std::fflush(out) == 0 ? 0 : 1;
        }
        if (argument == "--version" || argument == "-v") {
            std::fputs("Calidor " CALIDOR_VERSION "\n", out);
            return std::fflush(out) == 0 ? 0 : 1;
        }
        // A lone "-" is too short to count as an option, so it is reported as an unexpected
        // argument.
        const bool option = argument.size() > 1 && argument.front() == '-';
        const std::string_view name = option ? QtOptionName(argument) : std::string_view();
        if (option && Contains(QT_FLAGS, name)) continue;
        if (option && Contains(QT_OPTIONS_WITH_VALUE, name)) {
            // A value given as a separate argument is skipped unread: in "-style --help" the
            // "--help" is the style's value, not a request. When such an option is last, i passes
            // argc, the loop ends and the program starts.
            if (argument.find('=') == std::string_view::npos) ++i;
            continue;
        }
        // Both messages show the argument exactly as given, dashes and "=value" included.
        if (option) {
            std::fprintf(err, "calidor: unknown option %s\nTry 'calidor --help'.\n", argv[i]);
        } else {
            std::fprintf(err, "calidor: unexpected argument %s\nTry 'calidor --help'.\n", argv[i]);
        }
        return EXIT_USAGE;
    }
    // Reached with no arguments, or when all were Qt's, so the program goes on to start.
    return std::nullopt;
}
