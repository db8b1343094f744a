// Placeholder: the dialog lands in its own change.
#include "uSetting.h"

TSetting* Setting = nullptr;

TSetting::TSetting(QObject* Owner) : TForm(Owner) { SetDialogBorder(true); }

TSetting::~TSetting() = default;
