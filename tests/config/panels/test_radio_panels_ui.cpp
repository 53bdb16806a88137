// The read range, antenna and transceiver panels in the side bar: rows per
// model and mode, the slider handlers, the threshold edit's validation and
// the CORVANE indicator.
#include "PanelSetupFixture.h"
#include "CollapsiblePanel.h"
#include "PanelSession.h"
#include "RegisterIO.h"
#include "RegisterTable.h"
#include "ReplyDispatcher.h"
#include "ScriptedPrompts.h"
#include "TFormComm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class RadioPanelsUi : public testsupport::PanelSetupFixture
{
protected:
    void SetUp() override
    {
        showSetup(1, 1400);
        for (const char* p : {"CPanelReadRange", "CPanelAntenna", "CPanelTransceiver"})
            setup.panel(p)->setCollapsed(false);
        setup.UpdateUI();
    }

    void typeInto(const QString& name, const QString& text)
    {
        QLineEdit* edit = widget<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(RadioPanelsUi, ThresholdSliderAndEditFollowEachOther)
{
    const QStringList order = setup.order();
    EXPECT_LT(order.indexOf("CPanelOutputMsg"), order.indexOf("CPanelReadRange"));
    EXPECT_LT(order.indexOf("CPanelReadRange"), order.indexOf("CPanelAntenna"));
    EXPECT_LT(order.indexOf("CPanelAntenna"), order.indexOf("CPanelTransceiver"));
    QSlider* slider = widget<QSlider>("SliderSqLevel");
    EXPECT_EQ(slider->maximum(), 30);
    slider->setValue(17);
    EXPECT_EQ(widget<QLineEdit>("EditSqLevel")->text(), "17");

    QLineEdit* edit = widget<QLineEdit>("EditSqLevel");
    edit->setText("45"); // pasted: beyond the slider's end
    emit edit->textEdited(edit->text());
    EXPECT_EQ(slider->value(), 17);
    EXPECT_FALSE(edit->styleSheet().isEmpty());
    typeInto("EditSqLevel", "12");
    EXPECT_EQ(slider->value(), 12);
    EXPECT_EQ(values.position("SliderSqLevel"), 12);
    EXPECT_TRUE(edit->styleSheet().isEmpty());
}

TEST_F(RadioPanelsUi, OutputPowerPerModelAndMode)
{
    QSlider* tx = widget<QSlider>("SliderTxLevel");
    EXPECT_EQ(tx->maximum(), -2);
    tx->setValue(-2);
    EXPECT_EQ(widget<QLabel>("lblTxLevelERP")->text(), "1220 mW ERP (-2 dB)");
    EXPECT_TRUE(shown("PanelRRangeTxLevel"));
    EXPECT_FALSE(setup.panel("CPanelAntenna")->isVisible());

    inputs.readerType = 3;
    setup.UpdateUI();
    EXPECT_FALSE(shown("PanelRRangeTxLevel"));
    EXPECT_TRUE(shown("PanelRRangeTxLevelVX"));
    EXPECT_TRUE(setup.panel("CPanelAntenna")->isVisible());
    EXPECT_EQ(widget<QSlider>("SliderTxLevelVX")->maximum(), 28);
    widget<QSlider>("SliderTxLevelVX")->setValue(25);
    EXPECT_EQ(ParseDecimal(widget<QLineEdit>("EditAntCfgPowerLevel0")->text(), nullptr), 25.0);

    // "External only" leaves the long-range power slider and the internal antenna out.
    widget<QComboBox>("EditAntCtrl")->setCurrentIndex(Items::AntExternal);
    EXPECT_FALSE(shown("PanelRRangeTxLevelVX"));
    EXPECT_FALSE(shown("PanelAntennaCfg0"));
    EXPECT_TRUE(shown("PanelAntennaCfg1"));
}

TEST_F(RadioPanelsUi, TransceiverRows)
{
    EXPECT_FALSE(setup.panel("CPanelTransceiver")->isVisible());
    inputs.userMode = UserModeTorve;
    inputs.readerType = 2;
    setup.UpdateUI();
    ASSERT_TRUE(setup.panel("CPanelTransceiver")->isVisible());
    EXPECT_TRUE(shown("PanelTransceiverLink"));
    widget<QComboBox>("Qvalue")->setCurrentIndex(3);
    EXPECT_FALSE(shown("PanelTransceiverQMax"));
    widget<QComboBox>("Qvalue")->setCurrentIndex(Items::kQvalueAuto);
    EXPECT_TRUE(shown("PanelTransceiverQMax"));
    inputs.readerType = 3;
    setup.UpdateUI();
    EXPECT_FALSE(shown("PanelTransceiverLink"));
}

TEST_F(RadioPanelsUi, CorvaneIndicatorExplainsTheSwitch)
{
    inputs.readerType = 3;
    setup.panel("CPanelTorveQZ")->setCollapsed(false);
    setup.UpdateUI();
    QTest::mouseClick(setup.control("ShapePICSelect"), Qt::LeftButton);
    ASSERT_FALSE(prompts.texts().isEmpty());
    EXPECT_EQ(prompts.texts().last(), "Enable or disable CORVANE compatible mode with switch next to USB connector.");
}

} // namespace
