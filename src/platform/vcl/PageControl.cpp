// SPDX-License-Identifier: GPL-2.0-or-later
// The page control with its tabs in rows, as the framework's MultiLine page
// control shows them when they do not fit one row.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <algorithm>

#include "Controls.h"

// One tab: a button, so that a screen reader finds it by its title; painted
// as the style paints a tab of a tab bar.
class PageTab : public QAbstractButton {
public:
    PageTab(TPageControl* control, QWidget* strip, int index)
        : QAbstractButton(strip), control_(control), index_(index) {
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractButton::clicked, this, &PageTab::Chosen);
    }
    void SetIndex(int index) { index_ = index; }

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionTab option;
        option.initFrom(this);
        option.shape = QTabBar::RoundedNorth;
        option.text = text();
        option.rect = rect();
        if (isChecked()) option.state |= QStyle::State_Selected;
        if (hasFocus()) option.state |= QStyle::State_HasFocus;
        option.position = QStyleOptionTab::Middle;
        QPainter painter(this);
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
    }
    // Checked is what the control says: a click on the selected tab keeps it.
    void nextCheckState() override {}
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                control_->Select(index_ - 1);
                return;
            case Qt::Key_Right:
            case Qt::Key_Down:
                control_->Select(index_ + 1);
                return;
            default:
                QAbstractButton::keyPressEvent(event);
        }
    }

private:
    void Chosen() { control_->Select(index_); }
    TPageControl* control_;
    int index_;
};

namespace {

constexpr int kTabHPadding = 6;
constexpr int kTabVPadding = 2;

// Lays the page below the rows of tabs: QTabWidget places its pane after its
// own bar only, which is hidden here.
class BelowTheTabs : public QProxyStyle {
public:
    explicit BelowTheTabs(TPageControl* control) : control_(control) {}
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
        const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option);
        if (widget == control_ && frame && (element == SE_TabWidgetTabPane || element == SE_TabWidgetTabContents)) {
            QStyleOptionTabWidgetFrame below(*frame);
            below.tabBarSize = QSize(frame->rect.width(), control_->StripHeight());
            return QProxyStyle::subElementRect(element, &below, widget);
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }

private:
    TPageControl* control_;
};

}  // namespace

TTabSheet::TTabSheet(QWidget* parent) : TControlOf<QWidget>(parent) {}

void TTabSheet::SetPageControl(TPageControl* control) {
    pageControl_ = control;
    control->addTab(this, QtText(caption_));
}

void TTabSheet::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    if (pageControl_) pageControl_->setTabText(pageControl_->indexOf(this), QtText(caption));
}

TPageControl::TPageControl(QWidget* parent) : TControlOf<QTabWidget>(parent), strip_(new QWidget(this)) {
    auto* style = new BelowTheTabs(this);
    style->setParent(this);
    setStyle(style);
    tabBar()->hide();
    tabBar()->installEventFilter(this);
    connect(this, &QTabWidget::currentChanged, this, &TPageControl::LayoutTabs);
}

TPageControl::~TPageControl() { tabBar()->removeEventFilter(this); }

TTabSheet* TPageControl::ActivePage() const { return qobject_cast<TTabSheet*>(currentWidget()); }

void TPageControl::SetActivePage(TTabSheet* page) { setCurrentWidget(page); }

QRect TPageControl::TabRect(int index) const {
    return index >= 0 && index < static_cast<int>(tabRects_.size()) ? tabRects_[index] : QRect();
}

void TPageControl::Select(int index) {
    if (index < 0 || index >= count()) return;
    setCurrentIndex(index);
    tabs_[index]->setFocus(Qt::TabFocusReason);
}

void TPageControl::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    LayoutTabs();
}

void TPageControl::tabRemoved(int index) {
    QTabWidget::tabRemoved(index);
    LayoutTabs();
}

void TPageControl::resizeEvent(QResizeEvent* event) {
    LayoutTabs();
    QTabWidget::resizeEvent(event);
}

void TPageControl::showEvent(QShowEvent* event) {
    // Titles set through setTabText reach no event: take them now.
    LayoutTabs();
    QTabWidget::showEvent(event);
}

void TPageControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) LayoutTabs();
    QTabWidget::changeEvent(event);
}

bool TPageControl::eventFilter(QObject* watched, QEvent* event) {
    // The program sets the tabs' font on the hidden bar, as on QTabWidget.
    if (watched == tabBar() && event->type() == QEvent::FontChange) LayoutTabs();
    return QTabWidget::eventFilter(watched, event);
}

void TPageControl::LayoutTabs() {
    const int n = count();
    while (static_cast<int>(tabs_.size()) > n) {
        delete tabs_.back();
        tabs_.pop_back();
    }
    while (static_cast<int>(tabs_.size()) < n)
        tabs_.push_back(new PageTab(this, strip_, static_cast<int>(tabs_.size())));

    const QFont font = tabBar()->font();
    const QFontMetrics metrics(font);
    // A tab as tight as the framework's: the text with a few pixels around it.
    // The pages were laid out for that height; the style's roomier tabs would
    // cut their lowest controls once there are two rows.
    const int rowHeight = metrics.height() + 2 * kTabVPadding;
    std::vector<int> widths(n);
    for (int i = 0; i < n; ++i)
        widths[i] = std::min(metrics.horizontalAdvance(tabText(i)) + 2 * kTabHPadding, std::max(width(), 1));

    // Left to right into rows; a tab wider than the control has a row of its own.
    std::vector<std::vector<int>> rows;
    int used = 0;
    for (int i = 0; i < n; ++i) {
        if (rows.empty() || used + widths[i] > width()) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += widths[i];
    }
    rowCount_ = static_cast<int>(rows.size());
    stripHeight_ = rowCount_ * rowHeight;

    // The selected tab's row goes next to the page; the rows after it move up
    // in turn, so the order of the tabs reads on from the top row.
    int selectedRow = 0;
    for (int r = 0; r < rowCount_; ++r)
        if (std::find(rows[r].begin(), rows[r].end(), currentIndex()) != rows[r].end()) selectedRow = r;
    tabRects_.assign(n, QRect());
    for (int r = 0; r < rowCount_; ++r) {
        const int position = (r - selectedRow - 1 + 2 * rowCount_) % rowCount_;
        int rowWidth = 0;
        for (int i : rows[r]) rowWidth += widths[i];
        // Several rows fill the width, each tab taking its share of the rest.
        int spare = rowCount_ > 1 ? std::max(width() - rowWidth, 0) : 0;
        int x = 0;
        for (std::size_t k = 0; k < rows[r].size(); ++k) {
            const int i = rows[r][k];
            const int extra = spare / static_cast<int>(rows[r].size() - k);
            spare -= extra;
            tabRects_[i] = QRect(x, position * rowHeight, widths[i] + extra, rowHeight);
            x += widths[i] + extra;
        }
    }

    strip_->setFont(font);
    strip_->setGeometry(0, 0, width(), stripHeight_);
    strip_->raise();
    for (int i = 0; i < n; ++i) {
        auto* tab = static_cast<PageTab*>(tabs_[i]);
        tab->SetIndex(i);
        tab->setText(tabText(i));
        tab->setChecked(i == currentIndex());
        // The selected tab takes the focus of the row of tabs, as a tab bar has one.
        tab->setFocusPolicy(i == currentIndex() ? Qt::TabFocus : Qt::NoFocus);
        tab->setGeometry(tabRects_[i]);
        tab->show();
    }
    // The control's own place in the focus order stands for its selected tab,
    // as it stood for the tab bar: a dialog opens with the focus on the page
    // control, where Ctrl+Tab turns the pages.
    const int current = currentIndex();
    if (current >= 0 && current < n) {
        const bool hadFocus = hasFocus();
        setFocusProxy(tabs_[current]);
        if (hadFocus) tabs_[current]->setFocus();
    }
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}
