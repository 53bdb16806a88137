#include "GuiPrompts.h"
#include "ProgramVersion.h"
#include "TFormAbout.h"
#include "TFormSelect.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Runs `act` on the next modal dialog once it is up (the dialog's exec blocks).
void whenModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}
} // namespace

TEST(TFormSelect, PreselectsOnlyValidIndexAndSizesToItems)
{
    TFormSelect dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select");
    dialog.Prepare("OSDP device address", "", {"0", "1", "2"}, 1);
    EXPECT_EQ(dialog.windowTitle(), "OSDP device address");
    EXPECT_EQ(dialog.PanelPrompt->text(), "OSDP device address");
    EXPECT_TRUE(dialog.PanelPrompt->font().bold());
    EXPECT_TRUE(dialog.LabelTip->isHidden());
    EXPECT_EQ(dialog.SelectedIndex(), 1);
    EXPECT_EQ(dialog.height(), 3 * 20 + 85 < 150 ? 150 : 3 * 20 + 85);

    dialog.Prepare("Setup baudrate", "Pick one", {"a", "b", "c"}, 5);
    EXPECT_EQ(dialog.SelectedIndex(), -1);
    EXPECT_FALSE(dialog.LabelTip->isHidden());
    dialog.Prepare("p", "", {"a"}, -1);
    EXPECT_EQ(dialog.SelectedIndex(), -1);
}

TEST(TFormSelect, OkCancelAndDoubleClickReportTheSelection)
{
    TFormSelect dialog;
    int index = 0;
    whenModal([&](QWidget*) {
        dialog.Listbox1->setCurrentRow(2);
        dialog.btnCancel->click();
    });
    EXPECT_FALSE(dialog.SelectFromList("Pick", "", {"a", "b", "c"}, index));
    EXPECT_EQ(index, 2); // the selection is returned after Cancel too

    index = 5;
    whenModal([&](QWidget*) { dialog.btnOK->click(); });
    EXPECT_TRUE(dialog.SelectFromList("Pick", "", {"a", "b", "c"}, index));
    EXPECT_EQ(index, -1);

    index = 0;
    whenModal([&](QWidget*) {
        QListWidgetItem* item = dialog.Listbox1->item(1);
        dialog.Listbox1->setCurrentItem(item);
        emit dialog.Listbox1->itemDoubleClicked(item);
    });
    EXPECT_TRUE(dialog.SelectFromList("Pick", "", {"a", "b", "c"}, index));
    EXPECT_EQ(index, 1);
}

TEST(TFormSelect, LongListStaysOnScreen)
{
    TFormSelect dialog;
    QStringList addresses;
    for (int i = 0; i <= 126; ++i)
        addresses << QString::number(i);
    dialog.Prepare("OSDP device address", "", addresses, 126);
    EXPECT_LE(dialog.height(), QGuiApplication::primaryScreen()->availableGeometry().height());
    EXPECT_EQ(dialog.SelectedIndex(), 126);
}

TEST(GuiPrompts, BoxesCarryTextIconAndButtons)
{
    using P = UserPrompts;
    struct Case
    {
        P::Buttons buttons;
        P::Icon icon;
        QMessageBox::StandardButtons expected;
        QMessageBox::Icon expectedIcon;
    };
    const QList<Case> cases = {
        {P::Buttons::Ok, P::Icon::Error, QMessageBox::Ok, QMessageBox::Critical},
        {P::Buttons::YesNo, P::Icon::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question},
        {P::Buttons::YesNo, P::Icon::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning},
        {P::Buttons::AbortIgnore, P::Icon::Error, QMessageBox::Abort | QMessageBox::Ignore, QMessageBox::Critical},
        {P::Buttons::CancelRetry, P::Icon::Error, QMessageBox::Cancel | QMessageBox::Retry, QMessageBox::Critical},
        {P::Buttons::AbortRetry, P::Icon::Error, QMessageBox::Abort | QMessageBox::Retry, QMessageBox::Critical},
        {P::Buttons::Ok, P::Icon::Information, QMessageBox::Ok, QMessageBox::Information},
    };
    for (const Case& c : cases) {
        auto box = GuiPrompts::createBox("Communication error: 0x0101\r\rClick Abort to abort\rClick ignore", c.buttons,
                                         c.icon, {}, nullptr);
        EXPECT_EQ(box->standardButtons(), c.expected);
        EXPECT_EQ(box->icon(), c.expectedIcon);
        EXPECT_EQ(box->text(), "Communication error: 0x0101\n\nClick Abort to abort\nClick ignore");
        EXPECT_EQ(box->windowTitle(), QApplication::applicationDisplayName());
    }
}

TEST(GuiPrompts, AnswerIsTheButtonClicked)
{
    GuiPrompts prompts;
    whenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Ignore)->click();
    });
    EXPECT_EQ(prompts.ask("x", UserPrompts::Buttons::AbortIgnore, UserPrompts::Icon::Error),
              UserPrompts::Answer::Ignore);
    // Closing the box without a button gives its safe answer.
    whenModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(prompts.ask("x", UserPrompts::Buttons::YesNo, UserPrompts::Icon::Question), UserPrompts::Answer::No);

    TFormSelect select;
    prompts.setSelectDialog(&select);
    whenModal([&](QWidget*) {
        select.Listbox1->setCurrentRow(3);
        select.btnOK->click();
    });
    EXPECT_EQ(prompts.selectFromList("OSDP device address", "OSDP device address", {"0", "1", "2", "3"}, 0), 3);
    whenModal([&](QWidget*) { select.btnCancel->click(); });
    EXPECT_EQ(prompts.selectFromList({}, "OSDP device address", {"0", "1"}, 0), -1);
}

TEST(TFormAbout, TextsAndClosing)
{
    TFormAbout about;
    QUrl opened;
    about.setUrlOpener([&](const QUrl& url) { opened = url; });
    EXPECT_EQ(about.windowTitle(), "About . . .");
    EXPECT_EQ(about.size(), QSize(400, 320));
    EXPECT_EQ(about.lblProductName->text(), "Tessaro");
    EXPECT_EQ(about.lblFileDescription->text(), "Configuration software for TORVE UHF readers");
    EXPECT_EQ(about.lblProductVersion->text(), "Version: " + ProgramVersion::productVersion());
    EXPECT_EQ(about.Banner->height(), 100);
    EXPECT_EQ(TFormAbout::ProductVersionNumber(), ProductVersionNumber(ProgramVersion::productVersion()));

    about.ShowSplash();
    ASSERT_TRUE(about.isVisible());
    QTest::mouseClick(about.lblWebsite, Qt::LeftButton);
    EXPECT_TRUE(about.isVisible()); // the website opens, the box stays
    EXPECT_EQ(opened, QUrl(ProgramVersion::websiteAddress()));
    QTest::mouseClick(about.lblProductVersion, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());

    about.ShowSplash();
    QTest::keyClick(&about, Qt::Key_A);
    EXPECT_FALSE(about.isVisible());

    about.ShowSplash();
    QTest::mouseClick(about.Banner, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

TEST(TFormAbout, BannerPaints)
{
    AboutBanner banner;
    banner.resize(400, 100);
    const QImage image = banner.grab().toImage();
    // Drawn, not empty: the corners differ (gradient) and the orange tag is there.
    EXPECT_NE(image.pixelColor(0, 0), image.pixelColor(399, 99));
}
