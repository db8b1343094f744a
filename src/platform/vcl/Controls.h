// SPDX-License-Identifier: GPL-2.0-or-later
// The framework's controls, each a thin Qt widget carrying exactly the
// behaviour the program relies on. Reactions are the framework's events
// (closures, Classes.h), run under Fire(), so an Exception from a handler
// never crosses Qt's event loop.
//
// Which changes react:
// - TTrackBar: the user's moves only; SetPosition clamps and stays silent.
// - TComboBox: the user's choice only.
// - TCheckBox, TRadioButton: every change of state, from the user or from code.
// - TSpeedButton: the user's click toggles (within its group) and reacts;
//   SetDown changes the picture only.
// - TEdit: OnChange on every text change; Modified() tells the user's typing
//   from the program's SetText.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "platform/rtl/Exception.h"
#include "SysUtils.h"
#include "platform/win32/Win32.h"

// The framework's 8-bit text as Qt's and back (the user's local encoding).
QString QtText(const AnsiString& text);
AnsiString AnsiText(const QString& text);

// What every visual control has: a name, bounds in its parent, visibility,
// enabled state, a hint, a cursor; a caption where the control shows one.
template <class Widget>
class TControlOf : public Widget, public TObject {
public:
    using Widget::Widget;
    AnsiString Name() const { return AnsiText(this->objectName()); }
    void SetName(const AnsiString& name) { this->setObjectName(QtText(name)); }
    void SetBounds(int left, int top, int width, int height) { this->setGeometry(left, top, width, height); }
    // The control's own visibility, whether or not its parent is shown.
    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool visible) { this->setVisible(visible); }
    bool Enabled() const { return this->isEnabled(); }
    void SetEnabled(bool enabled) { this->setEnabled(enabled); }
    AnsiString Hint() const { return AnsiText(this->toolTip()); }
    void SetHint(const AnsiString& hint) { this->setToolTip(QtText(hint)); }
    // What assistive technology tells about the control beyond its name.
    void SetAccessibleName(const AnsiString& text) { this->setAccessibleName(QtText(text)); }
    void SetAccessibleDescription(const AnsiString& text) { this->setAccessibleDescription(QtText(text)); }
    void SetCursor(TCursor cursor) {
        if (cursor == crHandPoint)
            this->setCursor(Qt::PointingHandCursor);
        else
            this->unsetCursor();
    }
    AnsiString Caption() const {
        if constexpr (requires(const Widget& w) { w.title(); })
            return AnsiText(this->title());
        else
            return AnsiText(this->text());
    }
    void SetCaption(const AnsiString& caption) {
        if constexpr (requires(Widget& w) { w.setTitle(QString()); })
            this->setTitle(QtText(caption));
        else
            this->setText(QtText(caption));
    }
};

// The periodic timer. Interval 0 stops it; assigning the running value changes
// nothing; any other value restarts the period at once. Intervals use the full
// unsigned 32-bit range (up to 49.7 days).
class TTimer : public QObject, public TObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);
    DWORD Interval() const { return interval_; }
    void SetInterval(DWORD ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Running() const;  // armed: enabled with a non-zero interval
    TNotifyEvent OnTimer;

private:
    void Arm();
    void Elapsed();
    QTimer timer_{this};
    DWORD interval_ = 1000;
    bool enabled_ = true;
    quint64 remaining_ = 0;  // for intervals beyond QTimer's int range
};

class TLabel : public TControlOf<QLabel> {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    // Text colour as the framework's Font.Color.
    TColor FontColor() const;
    void SetFontColor(TColor color);
    TNotifyEvent OnClick;
    TMouseMoveEvent OnMouseMove;

protected:
    // A label is no window of its own: a press it does not use for OnClick
    // reaches the form (which may drag itself).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// A panel: a child window with a bevel and a centred caption.
class TPanel : public TControlOf<QLabel> {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    // The width of the sunken bevel around the caption.
    void SetBevelWidth(int width) { setLineWidth(width); }
    TColor FontColor() const;
    void SetFontColor(TColor color);
    TMouseMoveEvent OnMouseMove;

protected:
    // A panel is a child window with its own hit testing: a press on it never
    // reaches the form.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

class TBevel : public TControlOf<QFrame> {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent = nullptr);
    void SetShape(TBevelShape shape);
};

// A picture. Holding an icon gives it an icon handle, as the framework's
// TIcon has one; the tray takes pictures by that handle.
class TImage : public TControlOf<QLabel> {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    void SetIcon(const QIcon& icon);
    QIcon Icon() const { return icon_; }
    HICON IconHandle() const { return iconHandle_; }

private:
    QIcon icon_;
    HICON iconHandle_{};
};

class TToolBar : public TControlOf<QWidget> {
    Q_OBJECT
public:
    explicit TToolBar(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;  // a child window: keeps its presses
};

class TSpeedButton : public TControlOf<QToolButton> {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    // Buttons with the same non-zero group index on one parent are exclusive;
    // AllowAllUp lets a click release the down button of its group.
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index) { groupIndex_ = index; }
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool allow) { allowAllUp_ = allow; }
    bool Down() const { return down_; }
    void SetDown(bool down);  // the picture only; no reaction
    // The glyph is drawn at the picture's own size.
    void SetGlyph(const QIcon& glyph);
    void SetFlat(bool flat);
    // What a user's click does (for tests driving the button without a mouse).
    void Click();
    TNotifyEvent OnClick;

protected:
    void nextCheckState() override;  // the group rules decide, in UserClicked
    bool event(QEvent* event) override;

private:
    void UserClicked();
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool down_ = false;
};

class TMenuItem : public QAction, public TObject {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* parent = nullptr);
    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);  // "-" makes a separator
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    // What choosing the item does (for tests).
    void Click();
    TNotifyEvent OnClick;

private:
    AnsiString caption_;
};

class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(QWidget* parent = nullptr);
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool autoPopup) { autoPopup_ = autoPopup; }
    void Add(TMenuItem* item);
    // Opens the menu with its top-left corner at the screen point and returns
    // at once; a chosen item runs its OnClick.
    void Popup(int x, int y);

private:
    bool autoPopup_ = true;
};

class TPageControl;

// One page of a page control; its caption is its tab's title.
class TTabSheet : public TControlOf<QWidget> {
    Q_OBJECT
public:
    explicit TTabSheet(QWidget* parent = nullptr);
    // Appends the sheet to the control's pages.
    void SetPageControl(TPageControl* control);
    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);

private:
    TPageControl* pageControl_ = nullptr;
    AnsiString caption_;
};

// Pages with their tabs in as many rows as the width needs (the framework's
// MultiLine page control): the tabs flow left to right, and the row holding
// the selected tab sits next to the page. Pages come and go through
// QTabWidget's own calls (addTab, setTabText, setCurrentIndex); its single-row
// bar stays hidden and lends only its font to the tabs.
class TPageControl : public TControlOf<QTabWidget> {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);
    ~TPageControl() override;
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* page);
    int RowCount() const { return rowCount_; }
    // Where a tab is, in the control's coordinates (after the control is shown).
    QRect TabRect(int index) const;
    int StripHeight() const { return stripHeight_; }

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutTabs();
    void Select(int index);
    QWidget* strip_ = nullptr;
    std::vector<QAbstractButton*> tabs_;
    std::vector<QRect> tabRects_;
    int rowCount_ = 0;
    int stripHeight_ = 0;
    friend class PageTab;
};

class TTrackBar : public TControlOf<QSlider> {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    void SetRange(int min, int max);
    int Position() const { return value(); }
    // Clamps any position into the range; runs no reaction.
    void SetPosition(long long position);
    void SetSelection(int start, int end);  // the highlighted range
    int SelStart() const { return selStart_; }
    int SelEnd() const { return selEnd_; }
    TNotifyEvent OnChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;  // marks the user's input

private:
    void ValueChanged(int);
    bool programChange_ = false;
    bool userInput_ = false;
    int selStart_ = 0;
    int selEnd_ = 0;
};

class TRadioButton : public TControlOf<QRadioButton> {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    // Checking a button that was not checked runs OnClick, as a user's click does.
    void SetChecked(bool checked);
    TNotifyEvent OnClick;

private:
    void Toggled(bool checked);
};

class TCheckBox : public TControlOf<QCheckBox> {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    // A new state runs OnClick, as a user's click does.
    void SetChecked(bool checked) { setChecked(checked); }
    TNotifyEvent OnClick;

private:
    void Toggled(bool checked);
};

class TComboBox : public TControlOf<QComboBox> {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);
    int ItemIndex() const { return currentIndex(); }
    // An index outside the list leaves it without a selection (-1). Silent.
    void SetItemIndex(long long index);
    TNotifyEvent OnChange;  // the user's choice only
};

class TEdit : public TControlOf<QLineEdit> {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString& text);  // leaves Modified() false
    bool Modified() const { return isModified(); }
    TNotifyEvent OnChange;
};

class TButton : public TControlOf<QPushButton> {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    void Click();  // what a user's click does
    // A non-zero result ends the modal run of the button's form with it,
    // after OnClick (mrOk, mrCancel of Forms.h).
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    TNotifyEvent OnClick;

private:
    void Clicked();
    int modalResult_ = 0;
};

// A button with a picture.
class TBitBtn : public TButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr);
    void SetGlyph(const QIcon& glyph) { setIcon(glyph); }
};

class TGroupBox : public TControlOf<QGroupBox> {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent = nullptr);
};

// The open-file dialog, through GetOpenFileNameA.
class TOpenDialog : public QObject, public TObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* parent = nullptr);
    // "Description|pattern" pairs, as the framework writes them.
    QString Filter;
    QString FileName;
    // True when the user confirmed a file (OnCanClose has run then and let the
    // dialog close); FileName is the chosen file.
    bool Execute();
    TCloseQueryEvent OnCanClose;
};
