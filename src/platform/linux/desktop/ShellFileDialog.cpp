// SPDX-License-Identifier: GPL-2.0-or-later
#include "ShellFileDialog.h"

#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <cstring>

QString QtNameFilter(LPCSTR win32Filter) {
    QStringList filters;
    if (!win32Filter) return {};
    const char* p = win32Filter;
    while (*p) {
        const QString description = QString::fromLocal8Bit(p);
        p += std::strlen(p) + 1;
        QString patterns = QString::fromLocal8Bit(p);
        if (*p) p += std::strlen(p) + 1;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.trimmed());
    }
    return filters.join(QStringLiteral(";;"));
}

BOOL RunOpenFileDialog(LPOPENFILENAMEA ofn, QWidget* owner) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;

    QFileDialog dialog(owner);
    // Qt's own dialog, so it looks the same on every desktop and leaves the
    // event loop ours (a portal dialog runs out of process).
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QString filter = QtNameFilter(ofn->lpstrFilter);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    const QString initial =
        QFile::decodeName(QByteArray(ofn->lpstrFile, static_cast<qsizetype>(strnlen(ofn->lpstrFile, ofn->nMaxFile))));
    if (!initial.isEmpty()) {
        const QFileInfo info(initial);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }

    // Modal to its owner only: an application-modal dialog would also shut
    // the tray icon out, and the program keeps answering the tray meanwhile.
    dialog.setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec();
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FALSE;

    const QByteArray chosen = QFile::encodeName(dialog.selectedFiles().constFirst());
    if (static_cast<DWORD>(chosen.size()) >= ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, chosen.constData(), static_cast<size_t>(chosen.size()));
    ofn->lpstrFile[chosen.size()] = '\0';
    return TRUE;
}
