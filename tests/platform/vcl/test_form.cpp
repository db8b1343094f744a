// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>

#include "TestTime.h"
#include "VclTest.h"
#include "platform/linux/desktop/WindowRegistry.h"

namespace {

// A pop-up form like the monitor's (no title bar, so no frame to guess) whose
// message map records the position requests and answers the hit test.
class ProbeForm : public TForm {
public:
    using TForm::TForm;

    // Each WM_WINDOWPOSCHANGING record is copied as asked, before filter edits it, so tests can
    // compare the request with what the form applied.
    std::vector<WINDOWPOS> requests;
    // filter may edit the WINDOWPOS in place, and the tests expect the form to apply the edited
    // values.
    std::function<void(WINDOWPOS&)> filter;
    LRESULT hitTest = 0;  // 0: the inherited answer

protected:
    void CreateParams(TCreateParams& Params) override {
        TForm::CreateParams(Params);
        // Adds WS_POPUP and removes WS_DLGFRAME from the inherited style. StylesMapToWindowKinds
        // checks that this gives a frameless tool window.
        Params.Style = (Params.Style | WS_POPUP) & ~WS_DLGFRAME;
    }
    void Dispatch(TMessage& Message) override {
        if (Message.Msg == WM_WINDOWPOSCHANGING) {
            // The record is pushed before filter runs, so requests keeps the unfiltered values.
            requests.push_back(*Message.WindowPos);
            if (filter) filter(*Message.WindowPos);
        }
        // A non-zero hitTest answers WM_NCHITTEST directly and skips the inherited handler. Every
        // other message, including WM_WINDOWPOSCHANGING after it is recorded, goes on to
        // TForm::Dispatch.
        if (Message.Msg == WM_NCHITTEST && hitTest != 0) {
            Message.Result = hitTest;
            return;
        }
        TForm::Dispatch(Message);
    }
};

class DialogForm : public TForm {
public:
    // The using-declaration below makes SetDialogBorder public. The constructor turns the dialog
    // border on before the form is created.
    explicit DialogForm(TObject* owner) : TForm(owner) { SetDialogBorder(true); }
    using TForm::SetDialogBorder;
};

// The monitor's rule: never left of or above the screen's origin.
void ClampToOrigin(WINDOWPOS& pos) {
    if (pos.x < 0) pos.x = 0;
    if (pos.y < 0) pos.y = 0;
}

using FormTest = VclTest;

TEST_F(FormTest, SetBoundsPassesTheRequestThroughTheMessageMapAndAppliesItsChanges) {
    ProbeForm* form = nullptr;
    app->CreateForm(form);
    form->filter = ClampToOrigin;
    // The filter clamps x from -50 to 0 while y stays 30, and the recorded request keeps -50.
    // Neither SWP_NOMOVE nor SWP_NOSIZE is set, since both position and size change.
    form->SetBounds(-50, 30, 200, 100);
    ASSERT_EQ(form->requests.size(), 1u);
    EXPECT_EQ(form->requests[0].hwnd, form->Handle());
    EXPECT_EQ(form->requests[0].x, -50);
    EXPECT_EQ(form->requests[0].y, 30);
    EXPECT_EQ(form->requests[0].cx, 200);
    EXPECT_EQ(form->requests[0].cy, 100);
    EXPECT_EQ(form->requests[0].flags & (SWP_NOMOVE | SWP_NOSIZE), 0u);
    EXPECT_EQ(form->Left(), 0);
    EXPECT_EQ(form->Top(), 30);
    EXPECT_EQ(form->Width(), 200);
    EXPECT_EQ(form->Height(), 100);

    // SetTop goes through the message map too: the request asks for -7, and the filter makes it 0.
    form->SetTop(-7);
    EXPECT_EQ(form->requests.back().y, -7);
    EXPECT_EQ(form->Top(), 0);
}

TEST_F(FormTest, ShowingPassesTheCurrentRectangleThroughTheMessageMap) {
    ProbeForm* form = nullptr;
    app->CreateForm(form);
    form->SetBounds(-40, -20, 120, 60);  // no filter yet: the request stands
    form->filter = ClampToOrigin;
    // Dropping the SetBounds request leaves requests[0] as the one that Show sends.
    form->requests.clear();
    form->Show();
    ASSERT_FALSE(form->requests.empty());
    // Show sends the stored (-40, -20), and the filter moves the form to the origin while keeping
    // its width of 120.
    EXPECT_EQ(form->requests[0].x, -40);
    EXPECT_EQ(form->requests[0].y, -20);
    EXPECT_EQ(form->Left(), 0);
    EXPECT_EQ(form->Top(), 0);
    EXPECT_EQ(form->Width(), 120);
}

TEST_F(FormTest, TheInheritedHitTestAnswersClient) {
    TForm* form = nullptr;
    app->CreateForm(form);
    // Perform reaches the inherited handler, which answers HTCLIENT. A message it does not handle,
    // WM_USER + 200, yields 0.
    EXPECT_EQ(form->Perform(WM_NCHITTEST, 0, 0), HTCLIENT);
    EXPECT_EQ(form->Perform(WM_USER + 200, 0, 514), 0);
}

TEST_F(FormTest, MessagesToTheWindowHandleReachTheMessageMapUnderTheErrorBox) {
    class Failing : public TForm {
    public:
        using TForm::TForm;
        UINT seen = 0;

    protected:
        // Records the message, then throws from inside the message map.
        void Dispatch(TMessage& Message) override {
            seen = Message.Msg;
            throw Exception("message failed");
        }
    };
    Failing form(app.get());
    // Send through the registry reaches Dispatch. The exception is caught there and shown as one
    // error box, and Send returns 0.
    EXPECT_EQ(WindowRegistry::Send(form.Handle(), WM_USER + 200, 0, 516), 0);
    EXPECT_EQ(form.seen, WM_USER + 200);
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("message failed")});
}

// Sends a mouse event with explicit screen coordinates, as a real press on a
// moving window has them.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
    // The local point is derived from the given screen point, so the event stays consistent after
    // the window has moved between events.
    const QPointF local = target->mapFromGlobal(QPointF(global));
    // Moves carry no changing button, while press and release name the left one; buttons gives the
    // state held during the event.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST_F(FormTest, APressOnACaptionPointDragsTheWindowThroughThePositionFilter) {
    ProbeForm* form = nullptr;
    app->CreateForm(form);
    // Answering HTCAPTION makes a press anywhere on the form count as a press on a caption.
    form->hitTest = HTCAPTION;
    form->SetBounds(100, 100, 150, 60);
    form->Show();
    form->filter = ClampToOrigin;
    form->requests.clear();

    // The press at (110, 110) lies 10, 10 into a form at (100, 100). The move to (160, 130) shifts
    // it by (50, 20), to (150, 120).
    SendMouse(form, QEvent::MouseButtonPress, QPoint(110, 110), Qt::LeftButton);
    SendMouse(form, QEvent::MouseMove, QPoint(160, 130), Qt::LeftButton);
    EXPECT_EQ(form->Left(), 150);
    EXPECT_EQ(form->Top(), 120);
    SendMouse(form, QEvent::MouseMove, QPoint(40, 0), Qt::LeftButton);  // would put it at (30, -10)
    EXPECT_EQ(form->Left(), 30);
    EXPECT_EQ(form->Top(), 0);
    SendMouse(form, QEvent::MouseButtonRelease, QPoint(40, 0), Qt::NoButton);
    // Each move makes one request and the release makes none. The second request keeps its
    // unfiltered y of -10 and carries SWP_NOSIZE, since a drag only moves the window.
    ASSERT_EQ(form->requests.size(), 2u);
    EXPECT_EQ(form->requests[1].y, -10);
    EXPECT_NE(form->requests[1].flags & SWP_NOSIZE, 0u);

    // After the release, moving the mouse moves nothing.
    SendMouse(form, QEvent::MouseMove, QPoint(300, 300), Qt::NoButton);
    EXPECT_EQ(form->Left(), 30);
}

TEST_F(FormTest, OnlyACaptionAnswerStartsADrag) {
    ProbeForm* form = nullptr;
    app->CreateForm(form);
    form->SetBounds(100, 100, 150, 60);
    form->Show();
    // Without a hitTest override the inherited answer is HTCLIENT, so the same press and move
    // leave Left at 100.
    SendMouse(form, QEvent::MouseButtonPress, QPoint(110, 110), Qt::LeftButton);
    SendMouse(form, QEvent::MouseMove, QPoint(160, 130), Qt::LeftButton);
    SendMouse(form, QEvent::MouseButtonRelease, QPoint(160, 130), Qt::NoButton);
    EXPECT_EQ(form->Left(), 100);
}

// Labels and bevels are not windows of their own: a press on them drags the
// form. Panels and tool bars are, and keep their presses.
TEST_F(FormTest, ChildControlsThatAreNoWindowsPassThePressToTheForm) {
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        bool drags;
    };
    const Case cases[] = {
        {"label", [](QWidget* p) { return new TLabel(p); }, true},
        {"bevel", [](QWidget* p) { return new TBevel(p); }, true},
        {"image", [](QWidget* p) { return new TImage(p); }, true},
        {"panel", [](QWidget* p) { return new TPanel(p); }, false},
        {"tool bar", [](QWidget* p) { return new TToolBar(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own form on the stack, so the child created with new is destroyed
        // with its Qt parent at the end of the pass.
        ProbeForm form(app.get());
        form.hitTest = HTCAPTION;
        form.SetBounds(100, 100, 150, 60);
        QWidget* child = c.make(&form);
        child->setGeometry(10, 10, 50, 20);
        form.Show();
        // The press goes to the child itself at its local (5, 5), with the matching screen point.
        // The move and release that follow go to the form.
        const QPoint press = child->mapToGlobal(QPoint(5, 5));
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(press), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(child, &down);
        SendMouse(&form, QEvent::MouseMove, press + QPoint(30, 20), Qt::LeftButton);
        SendMouse(&form, QEvent::MouseButtonRelease, press + QPoint(30, 20), Qt::NoButton);
        // A move of (30, 20) from the press takes a dragging form from 100 to 130. A child that
        // keeps the press leaves it at 100.
        EXPECT_EQ(form.Left(), c.drags ? 130 : 100);
    }
}

TEST_F(FormTest, ACloseQueryThatRaisesOrRefusesKeepsTheWindow) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->Show();
    bool refuse = false;
    int closes = 0;
    form->OnCloseQuery = [&](TObject*, bool& canClose) {
        if (refuse) {
            canClose = false;
            return;
        }
        // A throwing OnCloseQuery is handled like a refusal: the window stays, OnClose does not
        // run, and one box shows the message.
        throw ERegistryException("save failed");
    };
    form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };

    form->Close();
    EXPECT_TRUE(form->Visible());
    // This form is the first created, so it is the main form, and a completed close would end the
    // application. Terminated staying false shows that the close was stopped.
    EXPECT_FALSE(app->Terminated());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("save failed")});

    refuse = true;
    host.Clear();
    form->Close();
    EXPECT_TRUE(form->Visible());
    // A plain refusal shows no box.
    EXPECT_TRUE(host.CallsOf("MessageBoxA").empty());
}

TEST_F(FormTest, OnShowRunsOnlyWhenTheProgramShowsTheWindow) {
    TForm* form = nullptr;
    app->CreateForm(form);
    int shows = 0;
    form->OnShow = [&](TObject*) { ++shows; };
    // OnShow fires only when Show turns a hidden form visible. Qt's own show() below bypasses it.
    form->Show();
    form->Show();  // already visible
    EXPECT_EQ(shows, 1);
    form->Hide();
    form->show();  // Qt's own showing, as a window manager's re-map
    EXPECT_EQ(shows, 1);
    form->Hide();
    form->Show();
    EXPECT_EQ(shows, 2);
}

// The form's pop-up menu opens on a right-click only with AutoPopup on, and
// the tray finds it by the form's handle.
TEST_F(FormTest, ThePopupMenuOpensOnARightClickOnlyWithAutoPopup) {
    ProbeForm* form = nullptr;
    app->CreateForm(form);
    // The registry holds no menu for the handle before SetPopupMenu. It holds the set menu
    // afterwards, and nullptr removes it again.
    EXPECT_EQ(WindowRegistry::PopupMenu(form->Handle()), nullptr);
    TPopupMenu menu;
    menu.addAction(QStringLiteral("Exit"));
    form->SetPopupMenu(&menu);
    EXPECT_EQ(form->PopupMenu(), &menu);
    EXPECT_EQ(WindowRegistry::PopupMenu(form->Handle()), &menu);
    form->SetBounds(100, 100, 200, 100);
    form->Show();
    for (const bool autoPopup : {false, true}) {
        menu.SetAutoPopup(autoPopup);
        // A context-menu event at form point (10, 10) with its screen point must open the menu
        // only when AutoPopup is on. The menu is hidden after each pass.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), form->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(form, &click);
        EXPECT_EQ(menu.isVisible(), autoPopup) << "AutoPopup " << autoPopup;
        menu.hide();
    }
    form->SetPopupMenu(nullptr);
    EXPECT_EQ(WindowRegistry::PopupMenu(form->Handle()), nullptr);
}

TEST_F(FormTest, StylesMapToWindowKinds) {
    ProbeForm* popup = nullptr;
    app->CreateForm(popup);
    // ProbeForm's style, WS_POPUP without WS_DLGFRAME, maps to a frameless Qt::Tool window.
    EXPECT_EQ(popup->Style() & WS_DLGFRAME, 0u);
    EXPECT_NE(popup->Style() & WS_POPUP, 0u);
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup->windowType(), Qt::Tool);  // no task-bar entry

    DialogForm* dialog = nullptr;
    app->CreateForm(dialog);
    // The dialog border gives a caption but no sizing frame, shown as a Qt::Dialog with a title
    // and a close button.
    EXPECT_EQ(dialog->Style() & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(dialog->Style() & WS_THICKFRAME, 0u);
    EXPECT_EQ(dialog->windowType(), Qt::Dialog);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowTitleHint);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);

    TForm* plain = nullptr;
    app->CreateForm(plain);
    // A plain form keeps the full default style: caption, sizing frame, system menu, and minimize
    // and maximize boxes.
    EXPECT_EQ(plain->Style(), WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    EXPECT_FALSE(plain->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(plain->windowFlags() & Qt::WindowCloseButtonHint);
}

// --- modal forms ------------------------------------------------------------

class ModalTest : public VclTest {
protected:
    void SetUp() override {
        // Every modal test starts with a shown main form and a dialog owned by the application,
        // whose OnClose runs are counted.
        VclTest::SetUp();
        app->CreateForm(main);
        main->Show();
        dialog = new DialogForm(app.get());
        dialog->OnClose = [this](TObject*, TCloseAction&) { ++dialogCloses; };
    }
    void TearDown() override {
        // A test that deletes the dialog itself also sets the pointer to null, and deleting null
        // does nothing.
        delete dialog;
        VclTest::TearDown();
    }
    // Runs step inside the dialog's modal loop, once it is up.
    void WhileModal(std::function<void()> step) { QTimer::singleShot(0, dialog, std::move(step)); }

    TForm* main = nullptr;
    DialogForm* dialog = nullptr;
    int dialogCloses = 0;
};

TEST_F(ModalTest, AModalResultEndsTheRunThroughOnClose) {
    // A modal result set inside the loop ends ShowModal with that value, after one OnClose run and
    // with the dialog hidden.
    WhileModal([this] { dialog->SetModalResult(mrOk); });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(dialogCloses, 1);
    EXPECT_FALSE(dialog->Visible());
}

TEST_F(ModalTest, AButtonWithAModalResultEndsTheRunAfterItsOnClick) {
    TButton* ok = new TButton(dialog);
    ok->SetModalResult(mrOk);
    std::vector<std::string> order;
    ok->OnClick = [&](TObject*) { order.push_back("click"); };
    dialog->OnClose = [&](TObject*, TCloseAction&) { order.push_back("close"); };
    TButton* plain = new TButton(dialog);
    // plain's click leaves the dialog up. Five ms later ok's click runs its OnClick, and its modal
    // result then closes the dialog.
    WhileModal([&] {
        plain->Click();  // no result: the dialog stays
        QTimer::singleShot(5, dialog, [&] { ok->Click(); });
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    // OnClick runs before OnClose.
    EXPECT_EQ(order, (std::vector<std::string>{"click", "close"}));
}

// The tray keeps answering because nothing is application-modal: the other
// forms are disabled one by one, and the message loop (timers too) runs.
TEST_F(ModalTest, TheOwnLoopRunsTimersAndDisablesOnlyTheOtherForms) {
    TTimer timer;
    timer.SetInterval(5);
    int ticks = 0;
    // The run ends on the fourth tick, however late the loop wakes for them;
    // a loop that runs no timers is ended by the guard, and the count shows it.
    timer.OnTimer = [&](TObject*) {
        // With a 5 ms interval, the fourth tick sets the result that ends the run.
        if (++ticks == 4) dialog->SetModalResult(mrOk);
    };
    bool mainEnabled = true;
    bool dialogEnabled = false;
    QWidget* modalWidget = main;
    WhileModal([&] {
        mainEnabled = main->isEnabled();
        dialogEnabled = dialog->isEnabled();
        // No Qt modal widget is active, because only the other forms are disabled.
        modalWidget = QApplication::activeModalWidget();
        // This backup end comes after a stretched ten seconds. A loop that runs no timers still
        // ends, leaving ticks below 4 so the check after the run fails.
        QTimer::singleShot(Stretched(std::chrono::seconds(10)), dialog, [this] { dialog->SetModalResult(mrOk); });
    });
    dialog->ShowModal();
    EXPECT_GT(ticks, 3);
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(dialogEnabled);
    EXPECT_EQ(modalWidget, nullptr);
    // Main is enabled again once the run is over.
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(ModalTest, AFormDisabledBeforeStaysDisabledAfter) {
    TForm* other = new TForm(app.get());
    // other is disabled before the run. It must stay disabled after the run, while main is
    // restored.
    other->setEnabled(false);
    WhileModal([this] { dialog->SetModalResult(mrOk); });
    dialog->ShowModal();
    EXPECT_FALSE(other->isEnabled());
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(ModalTest, TheCloseBoxAndEscEndTheRunAsCancelThroughOnClose) {
    struct Case {
        const char* name;
        std::function<void(DialogForm*)> end;
    };
    const Case cases[] = {
        {"close box", [](DialogForm* d) { d->windowHandle()->close(); }},
        {"Esc", [](DialogForm* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"Close()", [](DialogForm* d) { d->Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogCloses = 0;
        // Each case ends the run in its own way, and every one must return mrCancel with a single
        // OnClose and the dialog hidden.
        WhileModal([&] { c.end(dialog); });
        EXPECT_EQ(dialog->ShowModal(), mrCancel);
        EXPECT_EQ(dialogCloses, 1);
        EXPECT_FALSE(dialog->Visible());
        // Ending a dialog, even through its close box, must not terminate the application.
        EXPECT_FALSE(app->Terminated());
    }
}

TEST_F(ModalTest, ARefusingCloseQueryKeepsTheDialogUp) {
    int queries = 0;
    // The first query refuses and the second allows, since canClose becomes true only once queries
    // exceeds 1.
    dialog->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++queries > 1; };
    bool upAfterRefusal = false;
    WhileModal([&] {
        dialog->SetModalResult(mrOk);
        QTimer::singleShot(10, dialog, [&] {
            // The refused result has been reset to mrNone with the dialog still visible. The
            // second SetModalResult then succeeds.
            upAfterRefusal = dialog->Visible() && dialog->ModalResult() == mrNone;
            dialog->SetModalResult(mrOk);
        });
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_TRUE(upAfterRefusal);
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(dialogCloses, 1);
}

TEST_F(ModalTest, ADialogDestroyedDuringItsRunStillReenablesTheOthers) {
    WhileModal([this] {
        delete dialog;
        dialog = nullptr;
    });
    // ShowModal is called through a QPointer taken before the run. The timer deletes the dialog
    // inside the run, and the run must still return mrCancel and re-enable main.
    QPointer<DialogForm> running(dialog);
    EXPECT_EQ(running->ShowModal(), mrCancel);
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(ModalTest, ClosingTheMainFormFromInsideTheDialogEndsBothLoops) {
    bool returned = false;
    // The dialog runs inside Run's loop. Closing main from within the dialog must end the dialog's
    // loop, so ShowModal returns, and then Run's loop.
    QTimer::singleShot(0, [&] {
        WhileModal([this] { main->Close(); });
        dialog->ShowModal();
        returned = true;
    });
    app->Run();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(app->Terminated());
}

}  // namespace
