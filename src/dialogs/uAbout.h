// The "About" box: name, version, the maker's notice and two live links.
#pragma once

#include <memory>

#include "platform/vcl/Vcl.h"

class TAbout : public TForm {
    Q_OBJECT
public:
    explicit TAbout(QObject* Owner);
    ~TAbout() override;
};

extern TAbout* About;
