// The "Setting" dialog: edits the monitor's settings fields directly.
#pragma once

#include <memory>

#include "platform/vcl/Vcl.h"

class TSetting : public TForm {
    Q_OBJECT
public:
    explicit TSetting(QObject* Owner);
    ~TSetting() override;
};

extern TSetting* Setting;
