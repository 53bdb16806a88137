// The side bar's widgets: docking order, folding, heights, bindings, rules
// applied to the widgets, the LED colour items and the customer-code editor.
#include "PanelSetupFixture.h"
#include "CollapsiblePanel.h"
#include "LedColorCombo.h"
#include "PanelSession.h"
#include "PanelWidgets.h"
#include "RegisterIO.h"
#include "RegisterTable.h"
#include "ReplyDispatcher.h"
#include "ScriptedPrompts.h"
#include "TFormComm.h"
#include "TFormEditCustCodes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class SidebarUi : public testsupport::PanelSetupFixture
{
protected:
    void SetUp() override
    {
        QObject::connect(&dispatcher, &ReplyDispatcher::updateUiRequested, &setup, &PanelSetup::UpdateUI);
        showSetup(2, 900);
        setup.UpdateUI();
    }

    void expand(const QString& panel)
    {
        setup.panel(panel)->header()->click();
        ASSERT_FALSE(setup.panel(panel)->collapsed());
    }
};

TEST_F(SidebarUi, PanelsDockInTheirOrderCollapsed)
{
    // Panels of the other groups arrive later and in any order.
    setup.dockPanel("CPanelTransceiver", "Transceiver", new QWidget);
    setup.dockPanel("CPanelFrequency", "Frequency", new QWidget);
    setup.dockPanel("CPanelReadRange", "Read range", new QWidget);
    setup.dockPanel("CPanelAntenna", "Antenna", new QWidget);
    QStringList expected = CollapsiblePanels();
    EXPECT_EQ(setup.order().mid(0, 11), expected);
    for (const QString& name : CollapsiblePanels()) {
        EXPECT_TRUE(setup.panel(name)->collapsed()) << name.toStdString();
        EXPECT_EQ(setup.panel(name)->height(), setup.panel(name)->header()->sizeHint().height());
    }

    // Expanding enables the contents; collapsing again disables them.
    setup.UpdateUI();
    EXPECT_FALSE(setup.control("PanelRelay2")->isEnabled());
    expand("CPanelRelay");
    EXPECT_TRUE(setup.control("PanelRelay2")->isEnabled());
    EXPECT_GT(setup.panel("CPanelRelay")->height(), setup.panel("CPanelRelay")->header()->height());
    setup.panel("CPanelRelay")->header()->click();
    EXPECT_FALSE(setup.control("PanelRelay2")->isEnabled());
}

TEST_F(SidebarUi, UserModesAndAPanelShownAgainGoesToTheBottom)
{
    setup.dockPanel("CPanelAntenna", "Antenna", new QWidget);
    setup.dockPanel("CPanelTransceiver", "Transceiver", new QWidget);
    inputs.userMode = UserModeBasic;
    setup.UpdateUI();
    for (const char* hidden : {"CPanelOutput", "CPanelOutputExtra", "CPanelOutputMsg", "CPanelAntenna",
                               "CPanelTransceiver"})
        EXPECT_TRUE(setup.panel(hidden)->isHidden()) << hidden;
    for (const char* always : {"CPanelReadData", "CPanelTorveQZ", "CPanelRelay", "CPanelLedCtrl"})
        EXPECT_FALSE(setup.panel(always)->isHidden()) << always;

    // Factory mode on a type 2 reader: the transceiver panel comes back; a
    // type 3 reader then brings the antenna panel in below it.
    inputs.userMode = UserModeTorve;
    setup.UpdateUI();
    EXPECT_FALSE(setup.panel("CPanelTransceiver")->isHidden());
    EXPECT_TRUE(setup.panel("CPanelAntenna")->isHidden());
    inputs.readerType = 3;
    setup.UpdateUI();
    const QStringList order = setup.order();
    EXPECT_GT(order.indexOf("CPanelAntenna"), order.indexOf("CPanelTransceiver"));
    EXPECT_EQ(order.indexOf("CPanelOutput"), 4);
}

TEST_F(SidebarUi, HeightFollowsTheVisibleRows)
{
    expand("CPanelOutputExtra");
    CollapsiblePanel* panel = setup.panel("CPanelOutputExtra");
    const int disabled = panel->height();
    widget<QComboBox>("EditOutputExtraSelect")->setCurrentIndex(Items::ExtraWiegand);
    const int wiegand = panel->height();
    EXPECT_GT(wiegand, disabled);
    widget<QCheckBox>("chkOutputExtraConstEnable")->setChecked(true);
    EXPECT_GT(panel->height(), wiegand);
    EXPECT_EQ(panel->height(), panel->computedHeight());
}

TEST_F(SidebarUi, ControlsAndValuesFollowEachOther)
{
    expand("CPanelOutputExtra");
    // User changes reach the values, the rules and the unit suffixes.
    widget<QComboBox>("EditOutputExtraSelect")->setCurrentIndex(Items::ExtraMagstripe);
    EXPECT_EQ(values.index("EditOutputExtraSelect"), Items::ExtraMagstripe);
    EXPECT_EQ(widget<QLabel>("EditOutputExtraLen_unit")->text(), " digits");
    widget<QComboBox>("EditOutputExtraAlign")->setCurrentIndex(Items::AlignRight);
    QTest::keyClicks(widget<QLineEdit>("EditOutputExtraLen"), "10");
    widget<QCheckBox>("chkMagstripeBin2Bcd")->setChecked(true);
    EXPECT_TRUE(shown("LabelMagstripeBin2Bcd"));
    EXPECT_EQ(widget<QLabel>("LabelMagstripeBin2Bcd")->text(), "10 hex digits = 13 dec digits !!!");

    widget<QComboBox>("EditOutputExtraSelect")->setCurrentIndex(Items::ExtraWiegand);
    EXPECT_EQ(widget<QLabel>("EditOutputExtraLen_unit")->text(), " bits");
    EXPECT_TRUE(shown("PanelWiegandInfo"));
    widget<QCheckBox>("chkWiegandAddParity")->setChecked(true);
    EXPECT_EQ(widget<QLabel>("LabelWiegandInfo1")->text(), "Wiegand 12-bit");
    EXPECT_EQ(widget<QLabel>("LabelWiegandInfo2")->text(), "P NNNNNNNNNN P");

    // Constant-length assistance runs on the typed value.
    widget<QCheckBox>("chkOutputExtraConstEnable")->setChecked(true);
    QTest::keyClicks(widget<QLineEdit>("EditOutputExtraCVal"), "300");
    EXPECT_EQ(widget<QLineEdit>("EditOutputExtraCLen")->text(), "12");

    // A reply fills the widgets.
    dispatcher.DispatchReply("02018500000000000000");
    EXPECT_EQ(widget<QComboBox>("EditLedCtrlMode")->currentIndex(), Items::LedDirect);
    EXPECT_EQ(widget<QComboBox>("EditLedCtrlDirect")->currentText(), "Cyan");
}

TEST_F(SidebarUi, DecimalKeysBecomeTheLocaleSeparator)
{
    expand("CPanelRelay");
    const QString sep = QLocale::system().decimalPoint();
    ASSERT_TRUE(widget<QLineEdit>("HoldTime")->isEnabled());
    for (const char* typed : {"2,5", "2.5"}) {
        QLineEdit* edit = widget<QLineEdit>("HoldTime");
        edit->clear();
        QTest::keyClicks(edit, typed);
        EXPECT_EQ(edit->text(), "2" + sep + "5") << typed;
        EXPECT_DOUBLE_EQ(values.number("HoldTime"), 2.5) << typed;
    }
    // Integer edits take no separator at all.
    QLineEdit* off = widget<QLineEdit>("Offtime");
    off->clear();
    QTest::keyClicks(off, "1,5");
    EXPECT_EQ(off->text(), "15");
}

TEST_F(SidebarUi, SecretsAreWrittenOnlyWhileEditedAndHiddenAfterAReply)
{
    expand("CPanelReadData");
    widget<QComboBox>("ReadData")->setCurrentIndex(Items::Custom);
    widget<QCheckBox>("chkAccessPwd")->setChecked(true);
    EXPECT_TRUE(shown("btnEditAccessPwd"));
    EXPECT_FALSE(shown("AccessPwd"));
    widget<QPushButton>("btnEditAccessPwd")->click();
    EXPECT_TRUE(shown("AccessPwd"));
    EXPECT_FALSE(shown("btnEditAccessPwd"));
    QTest::keyClicks(widget<QLineEdit>("AccessPwd"), "89abcdeg"); // g is refused
    EXPECT_EQ(values.text("AccessPwd"), "89abcde");

    dispatcher.DispatchReply("01029000000000000000000000");
    EXPECT_FALSE(shown("AccessPwd"));
    EXPECT_TRUE(widget<QLineEdit>("AccessPwd")->text().isEmpty());
    EXPECT_TRUE(shown("btnEditAccessPwd"));
}

TEST_F(SidebarUi, EditedBackToTheReportedValueIsRegularAgain)
{
    expand("CPanelRelay");
    dispatcher.DispatchReply("01048B19"); // hold time 2.5 s as reported
    QLineEdit* hold = widget<QLineEdit>("HoldTime");
    ASSERT_EQ(hold->text(), FormatDecimal(2.5, 1));
    hold->clear();
    QTest::keyClicks(hold, "3");
    EXPECT_TRUE(hold->font().bold());
    hold->clear();
    QTest::keyClicks(hold, "2,5");
    EXPECT_FALSE(hold->font().bold());
}

TEST_F(SidebarUi, FailedCheckShowsItsMessageAndFocusesTheControl)
{
    QApplication::setActiveWindow(&setup);
    expand("CPanelReadData");
    widget<QComboBox>("ReadData")->setCurrentIndex(Items::Custom);
    widget<QCheckBox>("chkReadEnable")->setChecked(true);
    widget<QComboBox>("ReadBank")->setCurrentIndex(1);
    widget<QLineEdit>("ReadWordLen")->clear();
    QTest::keyClicks(widget<QLineEdit>("ReadWordLen"), "65");
    widget<QPushButton>("btnSetReadData")->click();
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().text, "Error: invalid number of words");
    EXPECT_EQ(prompts.shown.last().icon, UserPrompts::Icon::Error);
    EXPECT_EQ(QApplication::focusWidget(), setup.control("ReadWordLen"));
    EXPECT_EQ(prompts.shown.size(), 1); // nothing went to the (closed) link
}

TEST_F(SidebarUi, CustomerCodeLabelFitsOrAsksToBeClicked)
{
    expand("CPanelTorveQZ");
    widget<QCheckBox>("chkTorveQZ_Enabled")->setChecked(true);
    auto* label = widget<panelui::ClickLabel>("lblCustCode");
    label->resize(400, label->height());
    setup.UpdateUI();
    EXPECT_EQ(label->text(), QString::fromUtf8("Custcode = « none »"));
    for (int gf = 1; gf <= 10; ++gf)
        codes.add(kKindGF, GfCodeWord(gf), 2);
    setup.UpdateUI();
    EXPECT_EQ(label->text(), "Click here to edit customer-codes");
    EXPECT_TRUE(label->toolTip().startsWith("Custcode = GF001, GF002"));
}

TEST(LedColorItems, BoxColoursAndDisabledLook)
{
    const QPalette palette;
    for (int index = 0; index < 8; ++index) {
        for (bool enabled : {true, false}) {
            QImage image(120, 20, QImage::Format_RGB32);
            image.fill(Qt::gray);
            QPainter painter(&image);
            PaintLedColorItem(&painter, image.rect(), index, "x", enabled, palette);
            painter.end();
            const QColor inside = image.pixelColor(18, 10);
            const QColor expected = enabled ? LedItemColor(index) : QColor(224, 224, 224);
            EXPECT_EQ(inside, expected) << index << enabled;
            EXPECT_EQ(image.pixelColor(1, 10), QColor(Qt::gray)); // 2 pixels inside the item
            EXPECT_EQ(image.pixelColor(33, 10), QColor(Qt::black)); // box of 32 pixels
            EXPECT_EQ(image.pixelColor(35, 10), QColor(Qt::gray));
        }
    }
    EXPECT_EQ(LedItemColor(1), QColor(0, 192, 0));
    EXPECT_EQ(LedItemColor(4), QColor(0, 64, 255));
    EXPECT_EQ(LedItemColor(6), QColor(255, 0, 255));
}

// ---- customer-code editor ------------------------------------------------------------

class EditCustCodes : public ::testing::Test
{
protected:
    ScriptedPrompts prompts;
    CustomerCodeList list;
    PanelState state;
    CustomerCode seen;
    bool readerAnswers = true;

    std::unique_ptr<TFormEditCustCodes> open(uint8_t readerType = 3)
    {
        return std::make_unique<TFormEditCustCodes>(list, state, readerType, prompts, [this] {
            state.lastSeenCode = seen;
            return readerAnswers;
        });
    }
    static QStringList lines(const TFormEditCustCodes& f)
    {
        QStringList l;
        for (int i = 0; i < f.ListView1->count(); ++i)
            l << f.ListView1->item(i)->text();
        return l;
    }
};

struct AddCase
{
    const char* name;
    int kind;
    std::optional<QString> typed;
    QString line;  // empty: nothing added
    QString error; // message shown, if any
};

const AddCase kAddCases[] = {
    {"CF 5", kKindCF, "5", "CF005", {}},
    {"CF 999", kKindCF, "999", "CF999", {}},
    {"CF 0", kKindCF, "0", {}, "Invalid customer code"},
    {"CF 1000", kKindCF, "1000", {}, "Invalid customer code"},
    {"CF not a number", kKindCF, "abc", {}, "Invalid customer code"},
    {"DF 1234", kKindDF, "1234", "DF1234", {}},
    {"DF 10000", kKindDF, "10000", {}, "Invalid customer code"},
    {"GF 255", kKindGF, "255", "GF255", {}},
    {"GF 256", kKindGF, "256", {}, "Invalid customer code"},
    {"cancelled", kKindGF, std::nullopt, {}, {}},
};

class EditCustCodesAdd : public EditCustCodes, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(EditCustCodesAdd, AddsValidNumbersOnly)
{
    const AddCase& c = GetParam();
    auto form = open();
    prompts.inputAnswers.enqueue(c.typed);
    if (c.kind == kKindCF)
        form->mnuAddCF->trigger();
    else if (c.kind == kKindDF)
        form->mnuAddDF->trigger();
    else
        form->mnuAddGF->trigger();
    EXPECT_EQ(lines(*form), c.line.isEmpty() ? QStringList() : QStringList{c.line});
    QStringList errors;
    for (const auto& s : prompts.shown)
        if (s.icon == UserPrompts::Icon::Error)
            errors << s.text;
    EXPECT_EQ(errors, c.error.isEmpty() ? QStringList() : QStringList{c.error});
    EXPECT_EQ(list.count(), 0); // the program's list waits for OK
}

INSTANTIATE_TEST_SUITE_P(Editor, EditCustCodesAdd, ::testing::ValuesIn(kAddCases), [](const auto& info) {
    QString n = QString::fromLatin1(info.param.name);
    n.replace(' ', '_');
    return n.toStdString();
});

TEST_F(EditCustCodes, DeleteSeveralThenOkOrCancel)
{
    for (int gf = 1; gf <= 5; ++gf)
        list.add(kKindGF, GfCodeWord(gf), 3);
    auto form = open();
    EXPECT_FALSE(form->btnDelete->isEnabled());
    form->ListView1->item(1)->setSelected(true);
    form->ListView1->item(3)->setSelected(true);
    EXPECT_TRUE(form->btnDelete->isEnabled());
    form->btnDelete->click();
    EXPECT_EQ(lines(*form), (QStringList{"GF001", "GF003", "GF005"}));
    EXPECT_EQ(list.count(), 5);

    form->btnCancel->click();
    EXPECT_EQ(list.count(), 5);
    EXPECT_FALSE(state.customerCodesChanged);

    form = open();
    form->ListView1->item(0)->setSelected(true);
    form->btnDelete->click();
    form->btnOK->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(list.count(), 4);
    EXPECT_TRUE(state.customerCodesChanged);
}

TEST_F(EditCustCodes, OkWithoutAChangeLeavesListAndFlag)
{
    list.add(kKindCF, CfCodeWord(7), 3);
    auto form = open();
    prompts.inputAnswers.enqueue(QString("7")); // a duplicate is not added
    form->mnuAddCF->trigger();
    form->btnOK->click();
    EXPECT_FALSE(state.customerCodesChanged);
    EXPECT_EQ(list.count(), 1);
}

TEST_F(EditCustCodes, AddIsClosedAtTheCapacity)
{
    auto none = open(0);
    EXPECT_FALSE(none->btnAdd->isEnabled());
    for (int gf = 1; gf <= 10; ++gf)
        list.add(kKindGF, GfCodeWord(gf), 1);
    auto full = open(1);
    EXPECT_FALSE(full->btnAdd->isEnabled());
    list.remove(0);
    EXPECT_TRUE(open(1)->btnAdd->isEnabled());
}

TEST_F(EditCustCodes, LastCustomerCodeFromTheReader)
{
    auto form = open();
    seen = {kKindGF, 66};
    prompts.answers.enqueue(UserPrompts::Answer::Yes);
    form->btnCheck->click();
    EXPECT_EQ(prompts.texts().last(), "Last customer code is :\n\nGF066\n\nClick Yes to add this customer-code?");
    EXPECT_EQ(lines(*form), QStringList{"GF066"});

    seen = {};
    form->btnCheck->click();
    EXPECT_EQ(prompts.texts().last(), "No customer-code found or command not supported");

    // A failed command stops silently.
    const int boxes = int(prompts.shown.size());
    readerAnswers = false;
    seen = {kKindCF, CfCodeWord(3)};
    form->btnCheck->click();
    EXPECT_EQ(prompts.shown.size(), boxes);
    EXPECT_EQ(lines(*form), QStringList{"GF066"});
}

} // namespace
