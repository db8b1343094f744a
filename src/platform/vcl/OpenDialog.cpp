// SPDX-License-Identifier: GPL-2.0-or-later
// The open-file dialog, as the framework drives GetOpenFileNameA.
#include <QApplication>
#include <vector>

#include "Controls.h"
#include "Forms.h"
#include "platform/linux/desktop/WindowRegistry.h"

TOpenDialog::TOpenDialog(QObject* parent) : QObject(parent) {}

bool TOpenDialog::Execute() {
    // "Desc|pat|Desc|pat" becomes the record's "Desc\0pat\0Desc\0pat\0\0".
    std::string filter;
    for (const QString& part : Filter.split(QLatin1Char('|'))) {
        filter += part.toLocal8Bit().toStdString();
        filter += '\0';
    }
    filter += '\0';

    // Zero-filled, so the initial name copied below, cut to one byte short of the buffer, always
    // stays NUL-terminated.
    std::vector<char> file(MAX_PATH * 4, '\0');
    const QByteArray initial = FileName.toLocal8Bit();
    std::copy_n(initial.constData(), std::min<size_t>(initial.size(), file.size() - 1), file.begin());

    // The active window owns the dialog; failing that, the application's hidden window.
    HWND owner = WindowRegistry::HandleOf(QApplication::activeWindow());
    if (!owner && Application) owner = Application->Handle();

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // On cancel or failure, FileName keeps its old value.
    if (!::GetOpenFileNameA(&ofn)) return false;

    FileName = QString::fromLocal8Bit(file.data());
    bool canClose = true;
    // FileName is already set when OnCanClose runs, even if it vetoes; if the handler raises, Fire
    // shows the error and Execute returns canClose as the handler left it.
    Fire([&] { OnCanClose(this, canClose); });
    return canClose;
}
