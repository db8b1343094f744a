// Placeholder: the dialog lands in its own change.
#include "uAbout.h"

TAbout* About = nullptr;

TAbout::TAbout(QObject* Owner) : TForm(Owner) { SetDialogBorder(true); }

TAbout::~TAbout() = default;
