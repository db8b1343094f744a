// The "Setting" dialog: edits the monitor's settings fields directly.
#pragma once

#include <memory>

#include "platform/vcl/Vcl.h"

namespace Ui {
class Setting;
}

class TSetting : public TForm {
    Q_OBJECT
public:
    explicit TSetting(QObject* Owner);
    ~TSetting() override;

private:
    std::unique_ptr<Ui::Setting> ui;
};

extern TSetting* Setting;
