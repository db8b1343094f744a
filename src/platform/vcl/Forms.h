// SPDX-License-Identifier: GPL-2.0-or-later
// The form framework's application object and form class, over Qt widgets.
//
// Exceptions never cross Qt's event loop: every handler the framework runs
// (timer, clicks, menu items, close query, messages, a form's creation) runs
// under Fire(), which shows an Exception in the standard error box and goes on.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Classes.h"
#include "platform/rtl/Exception.h"
#include "SysUtils.h"
#include "platform/win32/Win32.h"

class QEventLoop;
class TForm;
class TPopupMenu;

// A window message as the framework's message handlers receive it. WINDOWPOS
// travels as a pointer beside the 32-bit parameters, as TWMWindowPosChanging
// gives it to a handler.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
    PWINDOWPOS WindowPos = nullptr;  // WM_WINDOWPOSCHANGING
    POINT Pos{0, 0};                 // WM_NCHITTEST: screen point
};

struct TCreateParams {
    DWORD Style = 0;
    DWORD ExStyle = 0;
};

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

// Runs a handler the way the framework runs every event handler: an Exception
// it raises is shown in the standard error box and the program goes on.
// Returns false when the handler raised.
bool Fire(const std::function<void()>& handler);
// Fire() for a timer's handler: an error box it raises comes up once the
// handler has returned, so the timers go on firing beneath the box.
bool FireTimerHandler(const std::function<void()>& handler);

class TApplication : public QObject, public TObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    QString Title;
    bool ShowMainForm = true;

    // The application's own hidden top-level window, the one that carries the
    // task-bar button on Windows.
    HWND Handle() const { return handle_; }
    TForm* MainForm() const { return mainForm_; }

    // Creates a form owned by the application: ref is set, then the form's
    // OnCreate runs under Fire(). The first form created is the main form.
    // Arguments after ref go to the form's constructor after its owner.
    template <class T, class... Args>
    void CreateForm(T*& ref, Args&&... args) {
        ref = new T(this, std::forward<Args>(args)...);
        AdoptForm(ref);
    }

    // Runs the message loop until the main form has closed or Terminate().
    void Run();
    // Ends Run and every loop nested in it: modal forms, boxes, file dialogs.
    void Terminate();
    bool Terminated() const { return terminated_; }

    int MessageBox(const char* text, const char* caption, UINT flags);
    // The standard error box: the message, captioned with Title, error icon.
    // One box at a time: an error raised while one is up goes to stderr.
    // Raised inside a timer's handler, the box comes up after the handler.
    void ShowException(const Exception& e);

    // Processes pending events once (for modal loops and tests).
    void ProcessMessages();

    // The forms alive now, in creation order.
    std::vector<TForm*> Forms() const;

private:
    void AdoptForm(TForm* form);
    friend class TForm;
    void MainFormClosed();
    void FormConstructed(TForm* form);
    void FormDestroyed(TForm* form);
    void ReportException(const Exception& e);
    void ShowPendingException(const std::string& message);
    friend bool Fire(const std::function<void()>& handler);

    std::vector<QPointer<TForm>> forms_;

    HWND handle_{};
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool showingException_ = false;
    bool exceptionPending_ = false;
    QEventLoop* loop_ = nullptr;
};

extern TApplication* Application;

class TForm : public QWidget, public TObject {
    Q_OBJECT
public:
    // Forms are top-level windows owned by owner (the application object).
    // They are created hidden.
    explicit TForm(TObject* owner);
    ~TForm() override;

    HWND Handle() const { return handle_; }

    AnsiString Name() const;
    void SetName(const AnsiString& name);
    // The title bar's text.
    AnsiString Caption() const;
    void SetCaption(const AnsiString& caption);

    // Outer bounds (frame included) in screen pixels, as the framework has them.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    // Every move or resize passes through WM_WINDOWPOSCHANGING first.
    void SetBounds(int left, int top, int width, int height);
    // The client area's size.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);

    bool Visible() const { return isVisible(); }
    // Shows the window (OnShow runs) and brings it to the front.
    void Show();
    void Hide();
    // Runs the form modally: its own loop until ModalResult is set or the
    // form closes; the application's other forms are disabled meanwhile while
    // the tray icon keeps answering.
    int ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);
    // Asks the form to close: OnCloseQuery, then OnClose; the main form's
    // close ends Application->Run().
    void Close();

    // The form's own pop-up menu; none by default. A right-click on the form
    // opens it when its AutoPopup is on. The form's tray icon shows it on a
    // desktop whose tray draws the menus of its icons itself.
    TPopupMenu* PopupMenu() const;
    void SetPopupMenu(TPopupMenu* menu);

    // Sends a message to the form's Dispatch, under Fire().
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);

    // The Win32 style the form was created with after CreateParams (asking
    // realises a form not yet realised, as asking for a handle does).
    DWORD Style() const;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    // The pointer moved over the form's own surface (not over a control).
    TMouseMoveEvent OnMouseMove;

protected:
    // Adjusts the window style before the window is realised. The base sets a
    // sizeable captioned window: WS_CAPTION | WS_THICKFRAME | WS_SYSMENU |
    // WS_MINIMIZEBOX | WS_MAXIMIZEBOX, or a dialog frame for dialogs.
    virtual void CreateParams(TCreateParams& Params);
    // Applies the style the form ended with to the Qt window. Derived forms
    // whose constructor sets properties call it again after them if needed.
    void RecreateWnd();
    // The message map. The base handles WM_NCHITTEST (HTCLIENT) and lets
    // WM_WINDOWPOSCHANGING through unchanged.
    virtual void Dispatch(TMessage& Message);
    // What the inherited dispatcher does with a message.
    void DefaultHandler(TMessage& Message);

    // Marks the form as a dialog: a fixed dialog frame instead of the sizeable border.
    void SetDialogBorder(bool dialog) { dialogBorder_ = dialog; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TApplication;
    void RunCreate();
    // Runs CreateParams once and gives the Qt window the resulting style.
    void Realise();
    // Passes a requested outer rectangle through WM_WINDOWPOSCHANGING and
    // applies what the message map left of it.
    void ChangeBounds(const QRect& outer, UINT flags);
    // Whether the window keeps the size the program gives it.
    bool FixedSize() const;
    static bool CompositorPlacesWindows();
    // A move or resize the window manager made, filtered after the fact.
    void FilterOutsideChange();
    QMargins FrameMargins() const;
    bool CloseQuery();
    bool RunOnClose();
    void EndModal();

    TObject* owner_ = nullptr;
    bool realised_ = false;
    bool positioning_ = false;
    QRect lastApplied_;       // the outer rectangle we last applied
    QPoint placed_;           // where the program last put the window
    mutable QMargins frame_;  // the frame as last seen on screen
    mutable bool frameKnown_ = false;
    std::vector<QPointer<QWidget>> disabledByModal_;

    HWND handle_{};
    TCreateParams params_;
    bool dialogBorder_ = false;
    TModalResult modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
    bool dragging_ = false;
    QPoint dragOffset_;
    bool programShow_ = false;
    QPointer<QWidget> popupMenu_;
};
