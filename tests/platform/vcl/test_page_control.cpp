// SPDX-License-Identifier: GPL-2.0-or-later
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QTabBar>
#include <QTest>

#include "VclTest.h"

namespace {

// The Setting dialog's page control: five titles in a 13-pixel bold italic
// font need more than its 399 pixels.
class PageControlTest : public VclTest {
protected:
    // Puts the 13-pixel bold italic font on the tab bar before any tab is added, then adds the
    // five pages and narrows the control to 399 by 198 so that the titles cannot share one row.
    void SetUp() override {
        VclTest::SetUp();
        QFont font = control.font();
        font.setPixelSize(13);
        font.setBold(true);
        font.setItalic(true);
        control.tabBar()->setFont(font);
        for (const char* title : kTitles) {
            auto* page = new TTabSheet;
            pages.push_back(page);
            control.addTab(page, QString());
            control.setTabText(control.count() - 1, title);  // as generated form code names them
        }
        control.resize(399, 198);
    }

    void Show() {
        control.show();
        QCoreApplication::processEvents();
    }

    QAbstractButton* TabAt(int index) {
        // Hit-tests the centre of the tab's rectangle; the result is nullptr when the widget there
        // is not a QAbstractButton, which callers either assert against or dereference.
        return qobject_cast<QAbstractButton*>(control.childAt(control.TabRect(index).center()));
    }

    // The selected tab's row touches the page; rows above it do not.
    bool NextToThePage(int index) const { return control.TabRect(index).bottom() == control.StripHeight() - 1; }

    static constexpr const char* kTitles[] = {"Temperature Limit", "Temperature Adjustor", "Interval Time",
                                              "Error Action", "General Item"};
    TPageControl control;
    // Kept in the order the tabs were added, so pages[i] belongs to tab i.
    std::vector<TTabSheet*> pages;
};

TEST_F(PageControlTest, TabsThatDoNotFitTakeMoreRowsAndStayWhole) {
    Show();
    const QFontMetrics metrics(control.tabBar()->font());
    int needed = 0;
    for (const char* title : kTitles) needed += metrics.horizontalAdvance(title);
    // The premise of the test: the sum counts only text advances without tab padding, so the real
    // need is larger still, and if this failed the wrap checks below would prove nothing.
    ASSERT_GT(needed, control.width());

    EXPECT_GE(control.RowCount(), 2);
    for (int i = 0; i < control.count(); ++i) {
        SCOPED_TRACE(kTitles[i]);
        const QRect tab = control.TabRect(i);
        EXPECT_TRUE(control.rect().contains(tab));
        EXPECT_GE(tab.width(), metrics.horizontalAdvance(kTitles[i]));
        QAbstractButton* button = TabAt(i);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        // What a screen reader reads for the tab.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), kTitles[i]);
        // Each tab is checked against every earlier one, so each pair of tabs is compared once.
        for (int j = 0; j < i; ++j) EXPECT_FALSE(tab.intersects(control.TabRect(j))) << kTitles[j];
    }
}

TEST_F(PageControlTest, TheSelectedTabsRowSitsNextToThePageAndAClickSwapsTheRows) {
    // Selected before Show, so the first layout is already built around page 3.
    control.SetActivePage(pages[3]);  // "Error Action", as the dialog opens
    Show();
    ASSERT_EQ(control.RowCount(), 2);
    EXPECT_EQ(control.ActivePage(), pages[3]);
    EXPECT_TRUE(pages[3]->isVisible());
    EXPECT_TRUE(NextToThePage(3));
    const QRect page(pages[3]->mapTo(&control, QPoint(0, 0)), pages[3]->size());
    // The page's rectangle, mapped into control coordinates, must miss the tabs of both rows.
    for (int i = 0; i < control.count(); ++i) EXPECT_FALSE(page.intersects(control.TabRect(i))) << kTitles[i];

    // Scans from tab 0 for the first tab whose bottom does not touch the page; with two rows one
    // must exist, and the assert after the loop stops the click on a missing tab.
    int other = 0;  // a tab in the row away from the page
    while (other < control.count() && NextToThePage(other)) ++other;
    ASSERT_LT(other, control.count());
    QTest::mouseClick(TabAt(other), Qt::LeftButton);
    EXPECT_EQ(control.currentIndex(), other);
    EXPECT_TRUE(pages[other]->isVisible());
    EXPECT_FALSE(pages[3]->isVisible());
    EXPECT_TRUE(NextToThePage(other));
    EXPECT_FALSE(NextToThePage(3));
    // The swap moves the row holding "Error Action" to the top, at y 0.
    EXPECT_EQ(control.TabRect(3).top(), 0);
}

TEST_F(PageControlTest, TheKeyboardSwitchesPages) {
    Show();
    control.setCurrentIndex(0);
    TabAt(0)->setFocus();
    QTest::keyClick(TabAt(0), Qt::Key_Right);
    EXPECT_EQ(control.currentIndex(), 1);
    EXPECT_TRUE(TabAt(1)->hasFocus());
    QTest::keyClick(TabAt(1), Qt::Key_Left);
    // Left on the first tab keeps index 0 rather than wrapping to the last.
    QTest::keyClick(TabAt(0), Qt::Key_Left);  // nothing before the first
    EXPECT_EQ(control.currentIndex(), 0);
    // Sent to the control itself rather than to a tab button, Ctrl+Tab still advances from 0 to 1.
    QTest::keyClick(&control, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(control.currentIndex(), 1);
}

TEST_F(PageControlTest, AWideControlKeepsOneRowInOrder) {
    control.resize(1200, 198);
    Show();
    EXPECT_EQ(control.RowCount(), 1);
    for (int i = 1; i < control.count(); ++i) {
        EXPECT_EQ(control.TabRect(i).top(), 0);
        // Each tab starts one pixel after the previous one ends, so the single row is gapless and
        // in index order.
        EXPECT_EQ(control.TabRect(i).left(), control.TabRect(i - 1).right() + 1);
    }
    control.resize(399, 198);  // narrowed, it wraps again
    // Lets the resize re-lay the tabs before the row count is read.
    QCoreApplication::processEvents();
    EXPECT_GE(control.RowCount(), 2);
}

}  // namespace
