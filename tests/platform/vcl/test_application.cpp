// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

#include "VclTest.h"
#include "platform/linux/desktop/LinuxHost.h"

namespace {

using ApplicationTest = VclTest;

// The first click throws and the second does not. Two counted clicks and a single recorded box
// show that the exception is caught around the handler, reported once, and that later clicks still
// run.
TEST_F(ApplicationTest, AnExceptionFromAClickHandlerShowsOneBoxAndTheProgramGoesOn) {
    TButton button;
    int clicks = 0;
    button.OnClick = [&](TObject*) {
        if (++clicks == 1) throw ERegistryException("Failed to set data for 'CTempLimit'");
    };
    button.Click();
    button.Click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("Failed to set data for 'CTempLimit'")});
}

// Fire must return true and show no box for a handler that returns normally. A handler that throws
// makes it return false and show one error box: an Exception or std::runtime_error supplies its
// own message, and any other thrown type gives "Unknown exception".
TEST_F(ApplicationTest, FireReportsWhetherTheHandlerRaised) {
    struct Case {
        std::function<void()> handler;
        bool ok;
        const char* box;
    };
    const Case cases[] = {
        {[] {}, true, nullptr},
        {[] { throw Exception("framework"); }, false, "framework"},
        {[] { throw std::runtime_error("library"); }, false, "library"},
        {[] { throw 42; }, false, "Unknown exception"},
    };
    for (const Case& c : cases) {
        // Clearing before each case keeps the record to that case alone, so one expected entry is
        // compared rather than a growing history.
        host.Clear();
        EXPECT_EQ(Fire(c.handler), c.ok);
        if (c.box)
            EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox(c.box)});
        else
            EXPECT_TRUE(host.CallsOf("MessageBoxA").empty());
    }
}

// While a box is up its own loop keeps running handlers; their errors must
// not stack a second box.
TEST_F(ApplicationTest, AnErrorWhileABoxIsUpGoesToStderr) {
    // BoxHost moves the hook out before calling it, so it runs once, inside the first box's
    // MessageBoxA call, while that box still counts as up.
    host.whileBoxUp = [] { Fire([] { throw Exception("second"); }); };
    // Capture must begin before the first Fire, because the nested error is written while that
    // call is still inside the host's MessageBoxA.
    testing::internal::CaptureStderr();
    Fire([] { throw Exception("first"); });
    const std::string err = testing::internal::GetCapturedStderr();
    // Exactly one box is recorded: the nested "second" error may appear only in the captured
    // stderr text.
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("first")});
    EXPECT_NE(err.find("second"), std::string::npos);

    // Once the box is gone the next error gets its own box again.
    host.Clear();
    // The first Fire has returned, so no box is up any more. This checks that the up-state is
    // reset on return.
    Fire([] { throw Exception("third"); });
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("third")});
}

// The end of the program must not wait for somebody to answer a box or a
// file dialog: Terminate ends their loops as it ends Run's.
TEST_F(ApplicationTest, TerminateEndsTheLoopsOfBoxesAndFileDialogs) {
    // The desktop host is used rather than the recording one, so these calls open real Qt dialogs
    // with their own event loops.
    LinuxHost desktop;
    const std::function<void()> dialogs[] = {
        [&] { desktop.MessageBoxA(app->Handle(), "Failed to save", "Calidor", MB_OK | MB_ICONERROR); },
        [&] { desktop.MessageBoxA(HWND{}, "GIVEIO.SYS : Not found.", "Calidor Error", MB_OK | MB_ICONERROR); },
        [] {
            QFileDialog dialog;
            dialog.exec();
        },
    };
    for (const auto& dialog : dialogs) {
        // After 100 ms Terminate is called while the dialog's loop runs, and the dialog call below
        // must then return.
        QTimer::singleShot(100, app.get(), [this] { app->Terminate(); });
        // Should the dialog stay, it is closed by hand later, so the test
        // fails on the time instead of hanging.
        QTimer::singleShot(8000, app.get(), [] {
            // This safety net fires at 8000 ms, past the 6000 ms limit checked below. A dialog
            // that ignores Terminate therefore fails the test on elapsed time instead of blocking.
            for (QWidget* window : QApplication::topLevelWidgets()) window->close();
        });
        QElapsedTimer clock;
        clock.start();
        dialog();
        EXPECT_LT(clock.elapsed(), 6000);
        // Returning is not enough: no top-level window may be left visible once the loop has
        // ended.
        for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(ApplicationTest, MessageBoxGoesThroughTheApplicationWindow) {
    // messageBoxResult is the value the recording host returns, so a 7 coming back shows that
    // TApplication::MessageBox passes the answer through unchanged.
    host.messageBoxResult = 7;
    EXPECT_EQ(app->MessageBox("text", "caption", 0x30), 7);
    char expected[96];
    // The expected owner is the application's handle in hex, the same format ErrorBox uses.
    std::snprintf(expected, sizeof expected, "MessageBoxA(0x%X, \"text\", \"caption\", 0x30)", app->Handle().Value());
    EXPECT_EQ(host.Calls().back(), expected);
    // The handle must be non-null, so that the owner match above is not just two null handles
    // agreeing.
    EXPECT_NE(app->Handle(), HWND{});
}

// A form whose OnCreate handler raises part-way through.
class FailingCreateForm : public TForm {
public:
    // The handler sets stepsDone before throwing, so the test can tell that the handler ran up to
    // the throw.
    explicit FailingCreateForm(TObject* owner) : TForm(owner) {
        OnCreate = [this](TObject*) {
            stepsDone = 1;
            throw Exception("create failed");
        };
    }
    int stepsDone = 0;
};

TEST_F(ApplicationTest, CreateFormShowsAFailingOnCreateAndKeepsTheForm) {
    FailingCreateForm* form = nullptr;
    // CreateForm fills the pointer passed by reference, and must do so even though OnCreate
    // throws.
    app->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->stepsDone, 1);
    // The first created form becomes the main form even though its OnCreate failed, and it is left
    // hidden.
    EXPECT_EQ(app->MainForm(), form);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(host.CallsOf("MessageBoxA"), std::vector<std::string>{ErrorBox("create failed")});

    TForm* second = nullptr;
    app->CreateForm(second);
    EXPECT_EQ(app->MainForm(), form);  // only the first is the main form
}

TEST_F(ApplicationTest, RunEndsWhenTheMainFormClosesNotWhenAnotherDoes) {
    TForm* main = nullptr;
    TForm* other = nullptr;
    app->CreateForm(main);
    app->CreateForm(other);
    // This keeps Run from showing the main form, which mainShownDuringRun checks from inside the
    // loop.
    app->ShowMainForm = false;
    int mainClosed = 0;
    main->OnClose = [&](TObject*, TCloseAction&) { ++mainClosed; };
    bool mainShownDuringRun = true;
    bool runningAfterOtherClosed = false;
    // A zero-delay timer runs once Run's loop has started. Closing other first and main 20 ms
    // later lets the test look at Run between the two closes.
    QTimer::singleShot(0, [&] {
        mainShownDuringRun = main->Visible();
        other->Show();
        other->Close();
        QTimer::singleShot(20, [&] {
            // Terminated is read before main closes, so it tells whether closing other alone ended
            // the run.
            runningAfterOtherClosed = !app->Terminated();
            main->Close();
        });
    });
    app->Run();
    EXPECT_FALSE(mainShownDuringRun);
    EXPECT_TRUE(runningAfterOtherClosed);
    EXPECT_EQ(mainClosed, 1);
    EXPECT_TRUE(app->Terminated());
}

// ShowMainForm is left as SetUp leaves it. The zero timer reads the main form's visibility once
// the loop runs, then ends the loop with Terminate; OnShow must have run exactly once.
TEST_F(ApplicationTest, RunShowsTheMainFormWhenAsked) {
    TForm* main = nullptr;
    app->CreateForm(main);
    int shows = 0;
    main->OnShow = [&](TObject*) { ++shows; };
    bool visible = false;
    QTimer::singleShot(0, [&] {
        visible = main->Visible();
        app->Terminate();
    });
    app->Run();
    EXPECT_TRUE(visible);
    EXPECT_EQ(shows, 1);
}

}  // namespace
