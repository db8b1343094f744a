// The "About" box: name, version, the maker's notice and two live links.
#pragma once

#include <memory>

#include "platform/vcl/Vcl.h"

namespace Ui {
class About;
}

class TAbout : public TForm {
    Q_OBJECT
public:
    explicit TAbout(QObject* Owner);
    ~TAbout() override;

private:
    std::unique_ptr<Ui::About> ui;
};

extern TAbout* About;
