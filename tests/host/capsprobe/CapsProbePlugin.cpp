// SPDX-License-Identifier: GPL-2.0-or-later
// A Qt plugin of a user's own, as anyone who may run Calidor can load into it
// (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS): it writes down the capabilities of
// the process it was loaded into, to the file $CALIDOR_CAPS_REPORT.
#include <QGenericPlugin>

#include <cstdlib>
#include <fstream>
#include <string>

class CapsProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "capsprobe.json")

public:
    QObject* create(const QString&, const QString&) override {
        const char* report = std::getenv("CALIDOR_CAPS_REPORT");
        if (!report) return nullptr;
        std::ifstream status("/proc/self/status");
        std::ofstream out(report, std::ios::app);
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("Cap") || line.starts_with("NoNewPrivs")) out << line << '\n';
        out << "loaded\n";
        return nullptr;
    }
};

#include "CapsProbePlugin.moc"
