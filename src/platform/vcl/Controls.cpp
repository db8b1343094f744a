// SPDX-License-Identifier: GPL-2.0-or-later
// The framework's visual controls over Qt widgets.
#include "Controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

#include "Forms.h"
#include "platform/linux/desktop/WindowRegistry.h"

// Decodes through the local 8-bit encoding and reads exactly text.size() bytes, so the text needs
// no terminating zero and inner zero bytes are kept.
QString QtText(const AnsiString& text) { return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())); }

AnsiString AnsiText(const QString& text) { return text.toLocal8Bit().toStdString(); }

namespace {

// Packs the palette's text colour into TColor's layout: red in the low byte, then green, then
// blue. For example, (255, 128, 0) gives 0x0080FF.
TColor TextColourOf(const QWidget* widget) {
    const QColor c = widget->palette().color(QPalette::WindowText);
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 | static_cast<TColor>(c.blue()) << 16;
}

// Changes only the WindowText role of a copy of the palette, so the widget's other colours stay as
// they were.
void SetTextColourOf(QWidget* widget, TColor color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    widget->setPalette(p);
}

}  // namespace

// --- TLabel -------------------------------------------------------------------

TLabel::TLabel(QWidget* parent) : TControlOf<QLabel>(parent) { setMouseTracking(true); }

TColor TLabel::FontColor() const { return TextColourOf(this); }

void TLabel::SetFontColor(TColor color) { SetTextColourOf(this, color); }

// The press is accepted only when OnClick is assigned. An ignored press goes on to the parent
// widget, which is how the form gets to start a drag.
void TLabel::mousePressEvent(QMouseEvent* event) {
    if (OnClick)
        event->accept();
    else
        event->ignore();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a left release inside the label. Pressing and then moving off the label before
    // releasing runs no OnClick.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Fire([this] { OnClick(this); });
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void TLabel::mouseMoveEvent(QMouseEvent* event) {
    // Kept here: the control under the mouse alone hears of the move, so a
    // parent's move handler (a panel's hover reset) does not undo the label's.
    // A drag started on the label is the form's: the form holds the mouse then.
    const QPoint p = event->position().toPoint();
    // The coordinates are the label's own, taken from the event's local position.
    Fire([&] { OnMouseMove(this, p.x(), p.y()); });
    event->accept();
}

// --- TPanel -------------------------------------------------------------------

TPanel::TPanel(QWidget* parent) : TControlOf<QLabel>(parent) {
    // With autoFillBackground set, the panel paints its palette's background instead of showing
    // its parent's.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setMouseTracking(true);
}

TColor TPanel::FontColor() const { return TextColourOf(this); }

void TPanel::SetFontColor(TColor color) { SetTextColourOf(this, color); }

// Accepting every press stops it at the panel, so a press on the panel never starts the form's
// drag.
void TPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Fire([&] { OnMouseMove(this, p.x(), p.y()); });
    event->accept();
}

// --- TBevel, TImage, TToolBar, TGroupBox -------------------------------------

TBevel::TBevel(QWidget* parent) : TControlOf<QFrame>(parent) { setFrameStyle(QFrame::Box | QFrame::Sunken); }

void TBevel::SetShape(TBevelShape shape) {
    // bsTopLine draws a horizontal line; every other shape draws a box.
    setFrameStyle((shape == bsTopLine ? QFrame::HLine : QFrame::Box) | QFrame::Sunken);
}

TImage::TImage(QWidget* parent) : TControlOf<QLabel>(parent) { setAlignment(Qt::AlignLeft | Qt::AlignTop); }

void TImage::SetIcon(const QIcon& icon) {
    icon_ = icon;
    iconHandle_ = WindowRegistry::RegisterIcon(icon);
    // Before the widget has a width and height, the pixmap is rendered at 32×32; otherwise it is
    // rendered at the current size. It is not rendered again on a later resize.
    const QSize size = width() > 0 && height() > 0 ? this->size() : QSize(32, 32);
    setPixmap(icon.pixmap(size));
}

TToolBar::TToolBar(QWidget* parent) : TControlOf<QWidget>(parent) {}

void TToolBar::mousePressEvent(QMouseEvent* event) { event->accept(); }

TGroupBox::TGroupBox(QWidget* parent) : TControlOf<QGroupBox>(parent) {}

// --- TSpeedButton -------------------------------------------------------------

TSpeedButton::TSpeedButton(QWidget* parent) : TControlOf<QToolButton>(parent) {
    // Checkable for the down picture only; UserClicked keeps the state.
    setCheckable(true);
    setAutoRaise(true);
    // clicked is emitted for a user's click and for click(), so Click() takes the same path
    // through UserClicked.
    connect(this, &QAbstractButton::clicked, this, &TSpeedButton::UserClicked);
}

void TSpeedButton::SetDown(bool down) {
    down_ = down;
    // down_ holds the state and setChecked only draws it. Because setChecked does not emit
    // clicked, SetDown runs no OnClick.
    setChecked(down);
}

void TSpeedButton::SetGlyph(const QIcon& glyph) {
    setIcon(glyph);
    const QList<QSize> sizes = glyph.availableSizes();
    // The first listed size is used. An icon that lists no sizes keeps the button's current icon
    // size.
    if (!sizes.isEmpty()) setIconSize(sizes.front());
}

void TSpeedButton::SetFlat(bool flat) { setAutoRaise(flat); }

void TSpeedButton::Click() { click(); }

// Left empty so that a click does not toggle the checked state before clicked is emitted;
// UserClicked decides the state instead.
void TSpeedButton::nextCheckState() {}

bool TSpeedButton::event(QEvent* event) {
    // The button shows a picture only: a screen reader reads its hint.
    if (event->type() == QEvent::ToolTipChange) setAccessibleName(toolTip());
    return QToolButton::event(event);
}

void TSpeedButton::UserClicked() {
    // Group 0 never toggles. Example in group 1, with A down and B up: clicking B puts B down and
    // A up. Clicking B again leaves it down unless allowAllUp_ is set.
    if (groupIndex_ != 0) {
        if (!down_) {
            SetDown(true);
            if (QWidget* parent = parentWidget()) {
                // Only direct children of the same parent belong to a group.
                for (TSpeedButton* other : parent->findChildren<TSpeedButton*>(Qt::FindDirectChildrenOnly))
                    if (other != this && other->groupIndex_ == groupIndex_) other->SetDown(false);
            }
        } else if (allowAllUp_) {
            SetDown(false);
        }
    }
    setChecked(down_);  // undo whatever the press did to the picture
    Fire([this] { OnClick(this); });
}

// --- TTrackBar ----------------------------------------------------------------

TTrackBar::TTrackBar(QWidget* parent) : TControlOf<QSlider>(Qt::Horizontal, parent) {
    // There is a tick at every value, and arrow keys and page keys both move by one.
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QAbstractSlider::valueChanged, this, &TTrackBar::ValueChanged);
    setAccessibleName(QString::number(value()));
}

void TTrackBar::SetRange(int min, int max) {
    // Narrowing the range can clamp the value and emit valueChanged; the flag keeps that change
    // from running OnChange.
    programChange_ = true;
    setRange(min, max);
    programChange_ = false;
}

void TTrackBar::SetPosition(long long position) {
    // The value is clamped as a long long before it is narrowed, so 5000000000 becomes maximum()
    // instead of wrapping as an int.
    const long long clamped = std::clamp<long long>(position, minimum(), maximum());
    programChange_ = true;
    setValue(static_cast<int>(clamped));
    programChange_ = false;
}

void TTrackBar::SetSelection(int start, int end) {
    selStart_ = start;
    selEnd_ = end;
    update();
}

bool TTrackBar::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::Timer:  // the auto-repeat of a press held on the groove
        {
            // The outer value is saved and restored, so an event handled inside another one does
            // not clear the outer event's mark when it returns.
            const bool outer = userInput_;
            userInput_ = true;
            const bool handled = QSlider::event(event);
            userInput_ = outer;
            return handled;
        }
        default:
            return QSlider::event(event);
    }
}

void TTrackBar::ValueChanged(int value) {
    // Assistive technology reads the position, as the bar has no text.
    setAccessibleName(QString::number(value));
    // Both conditions are needed. A SetPosition called from an OnChange handler during the user's
    // drag still runs silently.
    if (userInput_ && !programChange_) Fire([this] { OnChange(this); });
}

void TTrackBar::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    // An empty or reversed selection draws nothing.
    if (selEnd_ <= selStart_) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // span is the distance the handle's centre can travel. Example: groove at x 0, 200 wide,
    // handle 20 wide, range 0..10, selection 2..5: span is 180, so x0 = 10 + 36 = 46 and x1 = 10 +
    // 90 = 100.
    const int span = groove.width() - handle.width();
    const int lo = std::clamp(selStart_, minimum(), maximum());
    const int hi = std::clamp(selEnd_, minimum(), maximum());
    const int x0 = groove.x() + handle.width() / 2 + QStyle::sliderPositionFromValue(minimum(), maximum(), lo, span);
    const int x1 = groove.x() + handle.width() / 2 + QStyle::sliderPositionFromValue(minimum(), maximum(), hi, span);
    QPainter painter(this);
    const int y = groove.center().y();
    // The bar is three pixels high, centred on the groove.
    painter.fillRect(QRect(QPoint(x0, y - 1), QPoint(x1, y + 1)), palette().color(QPalette::Highlight));
}

// --- TRadioButton, TCheckBox --------------------------------------------------

TRadioButton::TRadioButton(QWidget* parent) : TControlOf<QRadioButton>(parent) {
    connect(this, &QAbstractButton::toggled, this, &TRadioButton::Toggled);
}

void TRadioButton::SetChecked(bool checked) { setChecked(checked); }

void TRadioButton::Toggled(bool checked) {
    // toggled is emitted for code's setChecked too. Only the button being checked reacts; the
    // sibling that gets unchecked stays silent.
    if (checked) Fire([this] { OnClick(this); });
}

TCheckBox::TCheckBox(QWidget* parent) : TControlOf<QCheckBox>(parent) {
    connect(this, &QAbstractButton::toggled, this, &TCheckBox::Toggled);
}

void TCheckBox::Toggled(bool) {
    // Reacts to both directions, whether the user or code changed the state.
    Fire([this] { OnClick(this); });
}

// --- TComboBox, TEdit, TButton -------------------------------------------------

TComboBox::TComboBox(QWidget* parent) : TControlOf<QComboBox>(parent) {
    setEditable(false);
    // activated is emitted only for a user's choice, never for setCurrentIndex, so SetItemIndex
    // runs no OnChange.
    connect(this, &QComboBox::activated, this, [this](int) { Fire([this] { OnChange(this); }); });
}

void TComboBox::SetItemIndex(long long index) {
    // With 3 items, index 3 or -5 both give -1, which leaves no item selected.
    setCurrentIndex(index >= 0 && index < count() ? static_cast<int>(index) : -1);
}

TEdit::TEdit(QWidget* parent) : TControlOf<QLineEdit>(parent) {
    // textChanged is emitted for setText as well, so SetText also runs OnChange.
    connect(this, &QLineEdit::textChanged, this, [this](const QString&) { Fire([this] { OnChange(this); }); });
}

void TEdit::SetText(const QString& text) {
    setText(text);
    // Cleared after setText, so Modified() is true only after the user has typed.
    setModified(false);
}

TButton::TButton(QWidget* parent) : TControlOf<QPushButton>(parent) {
    // Keeps the button from becoming the default when it gets focus; the form's Enter handling
    // presses only a button explicitly marked as default.
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, &TButton::Clicked);
}

void TButton::Click() { click(); }

void TButton::Clicked() {
    Fire([this] { OnClick(this); });
    // OnClick runs first. A zero result leaves the form alone, and so does a window that is not a
    // TForm.
    if (modalResult_ == mrNone) return;
    if (auto* form = qobject_cast<TForm*>(window())) form->SetModalResult(static_cast<TModalResult>(modalResult_));
}

TBitBtn::TBitBtn(QWidget* parent) : TButton(parent) {}
