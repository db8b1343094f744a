// SPDX-License-Identifier: GPL-2.0-or-later
// The dialogs' look: sizes, faces, and that every control of every page lies
// inside its page with its text fully readable. Each page and the About box
// are also rendered to PNG (into $CALIDOR_ARTIFACTS) for people to look at.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include "DialogFixture.h"

namespace {

QString ArtifactsFolder() {
    const QByteArray configured = qgetenv("CALIDOR_ARTIFACTS");
    // An unset or empty variable falls back to the build-time default folder.
    const QString folder = configured.isEmpty() ? QStringLiteral(CALIDOR_DEFAULT_ARTIFACTS) : QString(configured);
    // mkpath creates parent folders too and succeeds when the folder already exists, so every call
    // can make sure of it.
    QDir().mkpath(folder);
    return folder;
}

void Render(QWidget* widget, const QString& name) {
    const QString path = ArtifactsFolder() + "/" + name + ".png";
    // grab paints the widget into a pixmap; a failed save fails the test and names the path.
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// The width a control's text needs beside what the control draws around it.
int NeededWidth(QWidget* w) {
    // The sizeHint of a check or radio box already counts its indicator and spacing besides the
    // text.
    if (auto* check = qobject_cast<QCheckBox*>(w)) return check->sizeHint().width();
    if (auto* radio = qobject_cast<QRadioButton*>(w)) return radio->sizeHint().width();
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        // An icon adds its width plus 4 of spacing and the text gets 8 more around it: a 16-wide
        // icon and 60 px of text need 60 + 20 + 8 = 88.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return button->fontMetrics().horizontalAdvance(button->text()) + icon + 8;
    }
    if (auto* list = qobject_cast<QComboBox*>(w)) {
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
        return widest + 24;  // the frame and the arrow
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label with no text, such as one showing only a picture, needs no width.
        if (label->text().isEmpty()) return 0;
        // The frame is counted on both sides.
        return label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->frameWidth();
    }
    // Other widget types have no text rule and pass with 0.
    return 0;
}

// Every named control under `root` lies inside its parent and shows its text whole.
void ExpectNothingClipped(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // Skipped: unnamed widgets, Qt's own qt_ children, controls hidden on purpose (such as
        // actions this platform does not offer) and separate windows, whose geometry is not within
        // a parent.
        if (name.isEmpty() || name.startsWith("qt_") || w->isHidden() || w->isWindow()) continue;
        SCOPED_TRACE(name.toStdString());
        const QRect inParent = w->geometry();
        // geometry() is in the parent's coordinates, so it must lie within the parent's own rect
        // starting at (0, 0).
        EXPECT_TRUE(w->parentWidget()->rect().contains(inParent))
            << "at " << inParent.x() << "," << inParent.y() << " " << inParent.width() << "x" << inParent.height()
            << " in " << w->parentWidget()->width() << "x" << w->parentWidget()->height();
        EXPECT_LE(NeededWidth(w), w->width());
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            // Labels are also checked for height: one line of their font must fit.
            EXPECT_LE(label->fontMetrics().height(), label->height());
        }
    }
}

using DialogLayout = DialogFixture;

TEST_F(DialogLayout, SettingPagesHoldEveryControlWhole) {
    host.platformId = VER_PLATFORM_WIN32_WINDOWS;  // every control shown
    Monitor->ErrAct2Switch = true;
    Monitor->CTempLimit = -55;  // the widest read-outs
    Monitor->CTempAdj = -55;
    Monitor->Timer1->SetInterval(5000);
    Monitor->DeviceNumber = 31;
    Monitor->BusAddress = 7;
    Monitor->SoundFile1 = "/usr/share/sounds/warning.wav";
    TSetting* dialog = CreateSetting();
    dialog->Show();
    QCoreApplication::processEvents();

    EXPECT_EQ(dialog->windowTitle(), "Setting");
    EXPECT_EQ(dialog->ClientWidth(), 404);
    EXPECT_EQ(dialog->ClientHeight(), 237);
    EXPECT_EQ(dialog->PageControl1->size(), QSize(399, 198));
    EXPECT_TRUE(QRect(0, 0, 404, 237).contains(dialog->PageControl1->geometry()));

    QTabBar* tabs = dialog->PageControl1->tabBar();
    const char* titles[] = {"Temperature Limit", "Temperature Adjustor", "Interval Time", "Error Action",
                            "General Item"};
    TTabSheet* pages[] = {dialog->TabSheet1, dialog->TabSheet2, dialog->TabSheet3, dialog->TabSheet4,
                          dialog->TabSheet5};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(tabs->tabText(i), titles[i]);
        // Each tab must be at least as wide as its title's text.
        EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(titles[i]));
        dialog->PageControl1->SetActivePage(pages[i]);
        // Making a page active and letting events run lays it out before it is measured and
        // grabbed.
        QCoreApplication::processEvents();
        ExpectNothingClipped(pages[i]);
        // Files are named setting-page1 to setting-page5 in tab order.
        Render(dialog, QStringLiteral("setting-page%1").arg(i + 1));
    }
    for (QWidget* button : {static_cast<QWidget*>(dialog->BitBtn1), static_cast<QWidget*>(dialog->BitBtn2)}) {
        EXPECT_EQ(button->size(), QSize(85, 30));
        EXPECT_TRUE(QRect(0, 0, 404, 237).contains(button->geometry()));
        EXPECT_LE(NeededWidth(button), button->width());
    }
    for (TSpeedButton* action :
         {dialog->SpeedButton1, dialog->SpeedButton2, dialog->SpeedButton3, dialog->SpeedButton4}) {
        EXPECT_EQ(action->size(), QSize(35, 35));
        EXPECT_FALSE(action->icon().pixmap(QSize(28, 28)).isNull());
        // The icon-only buttons carry their tooltip as their accessible name.
        EXPECT_EQ(action->accessibleName(), action->toolTip());
    }
    EXPECT_EQ(dialog->SpeedButton1->toolTip(), "Monitor Window");
    EXPECT_EQ(dialog->SpeedButton4->toolTip(), "System Suspend");
    EXPECT_EQ(dialog->Edit1->width(), 225);
    EXPECT_EQ(dialog->TrackBar1->width(), 268);
    EXPECT_EQ(dialog->TrackBar2->width(), 268);
    EXPECT_EQ(dialog->TrackBar3->width(), 153);
}

TEST_F(DialogLayout, AboutBoxHoldsEveryLabelWhole) {
    TAbout* about = CreateAbout();
    about->Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(about->Panel1->size(), QSize(398, 120));
    EXPECT_EQ(about->OKButton->size(), QSize(57, 24));
    ExpectNothingClipped(about);
    Render(about, "about");
}

TEST_F(DialogLayout, TheDesignFacesResolveToInstalledMetricTwins) {
    // QFontInfo reports the face actually matched, not the one asked for, so a missing font shows
    // up here as another family, weight or size.
    TSetting* dialog = CreateSetting();
    // The faces come from fonts-liberation and fonts-ipafont-gothic.
    EXPECT_EQ(QFontInfo(dialog->Label1->font()).family(), "Liberation Serif");
    EXPECT_TRUE(QFontInfo(dialog->Label1->font()).bold());
    EXPECT_EQ(QFontInfo(dialog->Label1->font()).pixelSize(), 15);
    EXPECT_EQ(QFontInfo(dialog->Edit1->font()).family(), "IPAGothic");
    EXPECT_EQ(QFontInfo(dialog->Panel2->font()).family(), "IPAPGothic");
    EXPECT_TRUE(QFontInfo(dialog->PageControl1->tabBar()->font()).italic());
    EXPECT_EQ(QFontInfo(dialog->PageControl1->tabBar()->font()).pixelSize(), 13);
}

}  // namespace
