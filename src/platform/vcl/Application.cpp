// SPDX-License-Identifier: GPL-2.0-or-later
// The application object: the message loop, the forms it owns, and the
// standard error box every event handler's exception ends in.
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <algorithm>
#include <cstdio>

#include "Forms.h"
#include "platform/linux/desktop/WindowRegistry.h"

TApplication* Application = nullptr;

namespace {

// Timer handlers running now (one, unless a handler runs a loop of its own).
int timerHandlersRunning = 0;

}  // namespace

bool Fire(const std::function<void()>& handler) {
    // Nothing may unwind through Qt's event loop, so every kind of exception
    // stops here; the framework's own class keeps its message.
    try {
        handler();
        return true;
    } catch (const Exception& e) {
        if (Application)
            Application->ReportException(e);
        else
            std::fprintf(stderr, "%s\n", e.what());
    } catch (const std::exception& e) {
        const Exception wrapped(e.what());
        if (Application)
            Application->ReportException(wrapped);
        else
            std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        const Exception wrapped("Unknown exception");
        if (Application)
            Application->ReportException(wrapped);
        else
            std::fprintf(stderr, "%s\n", wrapped.what());
    }
    return false;
}

bool FireTimerHandler(const std::function<void()>& handler) {
    ++timerHandlersRunning;
    const bool ok = Fire(handler);
    --timerHandlersRunning;
    return ok;
}

TApplication::TApplication() {
    Application = this;
    // The application's own window carries no widget: it is never shown, it
    // only gives message boxes and the task-bar call a handle.
    handle_ = WindowRegistry::Register(nullptr, {});
    if (qApp) QApplication::setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
    // The application owns the forms created with it as owner.
    const auto forms = forms_;
    for (const QPointer<TForm>& form : forms)
        if (form && form->owner_ == this) delete form.data();
    WindowRegistry::Unregister(handle_);
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    // Only the main form's close ends Run; a dialog closing last must not.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::AdoptForm(TForm* form) {
    if (!mainForm_) mainForm_ = form;
    form->RunCreate();
}

void TApplication::FormConstructed(TForm* form) { forms_.emplace_back(form); }

void TApplication::FormDestroyed(TForm* form) {
    forms_.erase(std::remove_if(forms_.begin(), forms_.end(),
                                [form](const QPointer<TForm>& f) { return !f || f.data() == form; }),
                 forms_.end());
    if (mainForm_ == form) mainForm_ = nullptr;
}

std::vector<TForm*> TApplication::Forms() const {
    std::vector<TForm*> forms;
    for (const QPointer<TForm>& form : forms_)
        if (form) forms.push_back(form.data());
    return forms;
}

void TApplication::Run() {
    if (terminated_) return;
    if (mainForm_ && ShowMainForm) mainForm_->Show();
    if (terminated_) return;
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void TApplication::Terminate() {
    terminated_ = true;
    if (loop_) loop_->quit();
    // A modal loop nested inside Run must end too, or Run could not return.
    for (TForm* form : Forms())
        if (form->modalLoop_) form->modalLoop_->quit();
    // So must the loops of the platform's boxes and file dialogs, as the
    // quit message ends a system modal loop: an error box nobody answers
    // must not keep the program alive after it was told to end.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (dialog && dialog->isVisible()) dialog->reject();
        }
    }
}

void TApplication::MainFormClosed() { Terminate(); }

int TApplication::MessageBox(const char* text, const char* caption, UINT flags) {
    return ::MessageBoxA(handle_, text, caption, flags);
}

void TApplication::ShowException(const Exception& e) {
    if (showingException_ || exceptionPending_) {
        // A box is up already (its own event loop runs handlers meanwhile):
        // stacking a box per failing tick would bury the user.
        std::fprintf(stderr, "%s: %s\n", Title.toLocal8Bit().constData(), e.what());
        return;
    }
    if (timerHandlersRunning > 0 && QCoreApplication::instance()) {
        // Qt fires no timer again while one of its handlers runs, so a box's
        // loop inside the tick would stop sampling and every repeated alarm
        // action until the box is answered. The box comes up as soon as the
        // handler has returned, and the timers go on beneath it.
        exceptionPending_ = true;
        const std::string message = e.what();
        QMetaObject::invokeMethod(
            this, [this, message] { ShowPendingException(message); }, Qt::QueuedConnection);
        return;
    }
    showingException_ = true;
    const QByteArray title = Title.toLocal8Bit();
    ::MessageBoxA(handle_, e.what(), title.constData(), MB_OK | MB_ICONERROR);
    showingException_ = false;
}

void TApplication::ShowPendingException(const std::string& message) {
    exceptionPending_ = false;
    // Told to end meanwhile: nobody would answer the box, but the message
    // is not lost.
    if (terminated_) {
        std::fprintf(stderr, "%s: %s\n", Title.toLocal8Bit().constData(), message.c_str());
        return;
    }
    ShowException(Exception(message));
}

void TApplication::ReportException(const Exception& e) { ShowException(e); }

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
