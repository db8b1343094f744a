// SPDX-License-Identifier: GPL-2.0-or-later
// Forms: top-level windows whose moves, hit tests and closing go through the
// framework's message map and events.
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cstdint>

#include "Controls.h"
#include "Forms.h"
#include "platform/linux/desktop/WindowRegistry.h"

namespace {

// Screen coordinates packed as WM_NCHITTEST carries them: signed 16-bit x and y.
LPARAM PackPoint(const QPoint& p) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.y())) << 16) |
                               static_cast<std::uint16_t>(p.x()));
}

POINT UnpackPoint(LPARAM l) {
    const auto u = static_cast<std::uint32_t>(l);
    return POINT{static_cast<std::int16_t>(u & 0xFFFF), static_cast<std::int16_t>(u >> 16)};
}

}  // namespace

TForm::TForm(TObject* owner) : QWidget(nullptr), owner_(owner) {
    setMouseTracking(true);
    handle_ = WindowRegistry::Register(this, [this](UINT msg, WPARAM w, LPARAM l) { return Perform(msg, w, l); });
    if (Application) Application->FormConstructed(this);
}

TForm::~TForm() {
    if (modalLoop_) {
        // Destroyed inside its own modal run: the run cannot restore the
        // other forms any more, so that happens here.
        modalLoop_->quit();
        EndModal();
    }
    WindowRegistry::Unregister(handle_);
    if (Application) Application->FormDestroyed(this);
}

void TForm::RunCreate() {
    Realise();
    Fire([this] { OnCreate(this); });
}

void TForm::CreateParams(TCreateParams& Params) {
    if (dialogBorder_)
        Params.Style = WS_CAPTION | WS_SYSMENU;
    else
        Params.Style = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
}

void TForm::RecreateWnd() {
    realised_ = false;
    Realise();
}

void TForm::Realise() {
    if (realised_) return;
    realised_ = true;
    params_ = TCreateParams{};
    CreateParams(params_);
    // Changing the flags of a shown window hides and re-shows it (and would
    // re-run OnShow): a visible window keeps the flags it was shown with.
    if (isVisible()) return;

    // Tool windows get no task-bar entry, as none of ours has one. A modal
    // dialog is a dialog to the window manager so it keeps its title bar.
    Qt::WindowFlags flags = dialogBorder_ ? Qt::Dialog : Qt::Tool;
    if ((params_.Style & WS_DLGFRAME) != 0) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (params_.Style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (params_.Style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
        if (params_.Style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    } else {
        // No title bar without WS_DLGFRAME: we draw the thin border ourselves.
        flags |= Qt::FramelessWindowHint;
    }
    setWindowFlags(flags);
    frameKnown_ = false;
    if (FixedSize()) setFixedSize(size());
}

bool TForm::FixedSize() const {
    // A dialog frame offers no resizing. A tiling compositor (sway) would
    // stretch a resizable window over the screen: one of a fixed size it
    // floats at its own size.
    return dialogBorder_ || CompositorPlacesWindows();
}

bool TForm::CompositorPlacesWindows() {
    // A Wayland client neither chooses nor learns where its window is.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

DWORD TForm::Style() const {
    const_cast<TForm*>(this)->Realise();
    return params_.Style;
}

QMargins TForm::FrameMargins() const {
    if (isVisible() && testAttribute(Qt::WA_WState_Created)) {
        const QRect g = geometry();
        const QRect f = frameGeometry();
        frame_ = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
        frameKnown_ = true;
    }
    if (frameKnown_) return frame_;
    if ((params_.Style & WS_DLGFRAME) == 0 && realised_) return QMargins();
    // Not shown yet: what the window manager's decoration will most likely add.
    const int border = 1;
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QMargins(border, title + border, border, border);
}

// Where the compositor places the window, the client sees only a made-up
// origin: the place the program last chose stands, so that a saved position
// is not overwritten with it.
int TForm::Left() const { return CompositorPlacesWindows() ? placed_.x() : pos().x(); }
int TForm::Top() const { return CompositorPlacesWindows() ? placed_.y() : pos().y(); }
int TForm::Width() const {
    const QMargins m = FrameMargins();
    return width() + m.left() + m.right();
}
int TForm::Height() const {
    const QMargins m = FrameMargins();
    return height() + m.top() + m.bottom();
}
int TForm::ClientWidth() const { return width(); }
void TForm::SetClientSize(int width, int height) { resize(width, height); }

AnsiString TForm::Name() const { return AnsiText(objectName()); }
void TForm::SetName(const AnsiString& name) { setObjectName(QtText(name)); }
AnsiString TForm::Caption() const { return AnsiText(windowTitle()); }
void TForm::SetCaption(const AnsiString& caption) { setWindowTitle(QtText(caption)); }
int TForm::ClientHeight() const { return height(); }

void TForm::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void TForm::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }

void TForm::SetBounds(int left, int top, int width, int height) {
    ChangeBounds(QRect(left, top, width, height), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::ChangeBounds(const QRect& outer, UINT flags) {
    WINDOWPOS pos{handle_, HWND{}, outer.x(), outer.y(), outer.width(), outer.height(), flags};
    TMessage message;
    message.Msg = WM_WINDOWPOSCHANGING;
    message.WindowPos = &pos;
    Fire([&] { Dispatch(message); });

    const QMargins m = FrameMargins();
    positioning_ = true;
    if ((pos.flags & SWP_NOMOVE) == 0) {
        placed_ = QPoint(pos.x, pos.y);
        move(pos.x, pos.y);
    }
    if ((pos.flags & SWP_NOSIZE) == 0) {
        const QSize client(std::max(0, pos.cx - m.left() - m.right()), std::max(0, pos.cy - m.top() - m.bottom()));
        if (FixedSize())
            setFixedSize(client);
        else
            resize(client);
    }
    positioning_ = false;
    lastApplied_ = QRect(Left(), Top(), Width(), Height());
}

void TForm::FilterOutsideChange() {
    const QRect now(Left(), Top(), Width(), Height());
    if (now == lastApplied_) return;  // the echo of our own change
    ChangeBounds(now, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!positioning_ && !dragging_ && isVisible() && !CompositorPlacesWindows()) FilterOutsideChange();
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!positioning_ && !dragging_ && isVisible()) FilterOutsideChange();
}

void TForm::Show() {
    Realise();
    if (!isVisible()) {
        // Showing is a position change too: an off-screen saved position is
        // corrected by the message map before the window appears.
        ChangeBounds(QRect(Left(), Top(), Width(), Height()), SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        programShow_ = true;
        show();
        programShow_ = false;
    }
    raise();
    activateWindow();
}

void TForm::Hide() { hide(); }

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // OnShow belongs to the program's own showing, not to every show event
    // Qt sends (a window manager re-mapping the window, for one).
    if (programShow_ && !event->spontaneous()) {
        programShow_ = false;
        Fire([this] { OnShow(this); });
    }
}

void TForm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if ((params_.Style & WS_DLGFRAME) != 0 || !realised_) return;
    // A frameless window keeps a thin border, as a pop-up with WS_BORDER has.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (!Fire([&] { OnCloseQuery(this, canClose); })) return false;  // a failing query keeps the window
    return canClose;
}

bool TForm::RunOnClose() {
    TCloseAction action = TCloseAction::caHide;
    Fire([&] { OnClose(this, action); });
    return action != TCloseAction::caNone;
}

void TForm::Close() {
    if (modalLoop_) {
        // A modal form closes by ending its modal run, which runs the close
        // query and OnClose.
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = TCloseAction::caHide;
    Fire([&] { OnClose(this, action); });
    if (action == TCloseAction::caNone) return;
    if (Application && Application->MainForm() == this) {
        hide();
        Application->MainFormClosed();
        return;
    }
    if (action == TCloseAction::caMinimize) {
        showMinimized();
        return;
    }
    hide();
    if (action == TCloseAction::caFree) deleteLater();
}

void TForm::closeEvent(QCloseEvent* event) {
    // The close box takes the program's own close path.
    event->ignore();
    Close();
}

void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    if (modalLoop_ && result != mrNone) modalLoop_->quit();
}

int TForm::ShowModal() {
    if (modalLoop_) return modalResult_;
    Realise();
    // The other forms are disabled, not blocked by Qt's application modality,
    // which would also block the tray icon's input.
    disabledByModal_.clear();
    if (Application) {
        for (TForm* form : Application->Forms()) {
            if (form == this || !form->isEnabled()) continue;
            form->setEnabled(false);
            disabledByModal_.emplace_back(form);
        }
    }
    modalResult_ = mrNone;
    QEventLoop loop;
    modalLoop_ = &loop;
    QPointer<TForm> self(this);
    Show();
    for (;;) {
        const bool terminated = Application && Application->Terminated();
        if (self && modalResult_ == mrNone && !terminated) loop.exec();
        if (!self) return mrCancel;
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        // The end of a modal run asks the close query and runs OnClose; a
        // refusal keeps the dialog up.
        const bool ended = CloseQuery() && RunOnClose();
        if (ended || (Application && Application->Terminated())) break;
        modalResult_ = mrNone;
    }
    modalLoop_ = nullptr;
    hide();
    EndModal();
    return modalResult_;
}

void TForm::EndModal() {
    for (const QPointer<QWidget>& widget : disabledByModal_)
        if (widget) widget->setEnabled(true);
    disabledByModal_.clear();
}

LRESULT TForm::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage message;
    message.Msg = msg;
    message.WParam = wParam;
    message.LParam = lParam;
    if (msg == WM_NCHITTEST) message.Pos = UnpackPoint(lParam);
    Fire([&] { Dispatch(message); });
    return message.Result;
}

void TForm::Dispatch(TMessage& Message) { DefaultHandler(Message); }

void TForm::DefaultHandler(TMessage& Message) {
    if (Message.Msg == WM_NCHITTEST) Message.Result = HTCLIENT;
}

void TForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    TMessage message;
    message.Msg = WM_NCHITTEST;
    message.LParam = PackPoint(global);
    message.Pos = POINT{global.x(), global.y()};
    Fire([&] { Dispatch(message); });
    if (message.Result == HTCAPTION) {
        // Moved by us, not by the window manager, so every step of the drag
        // passes through WM_WINDOWPOSCHANGING.
        dragging_ = true;
        dragOffset_ = global - QPoint(Left(), Top());
        grabMouse();
    }
    event->accept();
}

void TForm::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        const QPoint p = event->position().toPoint();
        Fire([&] { OnMouseMove(this, p.x(), p.y()); });
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint target = event->globalPosition().toPoint() - dragOffset_;
    ChangeBounds(QRect(target, QSize(Width(), Height())), SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    event->accept();
}

void TForm::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        releaseMouse();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

TPopupMenu* TForm::PopupMenu() const { return static_cast<TPopupMenu*>(popupMenu_.data()); }

void TForm::SetPopupMenu(TPopupMenu* menu) {
    popupMenu_ = menu;
    WindowRegistry::SetPopupMenu(handle_, menu);
}

void TForm::contextMenuEvent(QContextMenuEvent* event) {
    TPopupMenu* menu = PopupMenu();
    if (menu && menu->AutoPopup()) menu->Popup(event->globalPos().x(), event->globalPos().y());
    event->accept();
}

void TForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && modalLoop_) {
        Close();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // A plain widget has no default button of its own: the form presses it.
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isEnabled() && button->isVisible()) {
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}
