#include "RadioPanels.h"

#include "CollapsiblePanel.h"
#include "PanelController.h"
#include "PanelSetup.h"
#include "PanelWidgets.h"
#include "UserPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <functional>

using namespace panelui;

namespace {

// A slider with its caption above and the captions of its two ends below.
QWidget* SliderRow(const QString& rowName, const QString& captionName, const QString& caption, QSlider* slider,
                   const QString& low, const QString& high)
{
    QWidget* row = Row(rowName);
    QGridLayout* grid = RowGrid(row);
    const int line = grid->rowCount();
    grid->addWidget(Label(captionName, caption), line, 0, 1, 3);
    slider->setOrientation(Qt::Horizontal);
    grid->addWidget(slider, line + 1, 0, 1, 3);
    grid->addWidget(Label(slider->objectName() + QStringLiteral("_low"), low), line + 2, 0, Qt::AlignLeft);
    grid->addWidget(Label(slider->objectName() + QStringLiteral("_high"), high), line + 2, 2, Qt::AlignRight);
    return row;
}

QWidget* AntennaRow(int antenna, const QString& caption)
{
    const QString n = QString::number(antenna);
    QWidget* row = Row(QStringLiteral("PanelAntennaCfg") + n);
    AddWide(row, Label(QStringLiteral("lblAntCfg") + n, caption));
    AddField(row, QStringLiteral("lblAntCfgPowerLevel") + n, QStringLiteral("Output power"),
             Edit(QStringLiteral("EditAntCfgPowerLevel") + n, EditKind::Decimal1), QStringLiteral(" dB"));
    AddField(row, QStringLiteral("lblAntCfgDwellTime") + n, QStringLiteral("Dwell time"),
             Edit(QStringLiteral("EditAntCfgDwellTime") + n, EditKind::Integer, 5), QStringLiteral(" ms"));
    AddField(row, QStringLiteral("lblAntCfgInvCycles") + n, QStringLiteral("Inventory cycles"),
             Edit(QStringLiteral("EditAntCfgInvCycles") + n, EditKind::Integer, 5));
    return row;
}

// Mouse clicks on a label that is not a button.
class ClickFilter : public QObject
{
public:
    ClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            m_onClick();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

CollapsiblePanel* BuildReadRangePanel()
{
    auto* panel = new CollapsiblePanel(QStringLiteral("CPanelReadRange"), QStringLiteral("Read range"));
    QWidget* sq = SliderRow(QStringLiteral("PanelRRangeSqLevel"), QStringLiteral("lblSqLevel"),
                            QStringLiteral("RSSI threshold . . . . . . . . ."),
                            Slider(QStringLiteral("SliderSqLevel"), 0, 30), QStringLiteral("max read range"),
                            QStringLiteral("min read range"));
    QLineEdit* sqEdit = Edit(QStringLiteral("EditSqLevel"), EditKind::Integer, 2);
    sqEdit->setMaximumWidth(48);
    RowGrid(sq)->addWidget(sqEdit, 0, 2, Qt::AlignRight);
    panel->addRow(sq);

    QWidget* tx = SliderRow(QStringLiteral("PanelRRangeTxLevel"), QStringLiteral("lblTxLevel"),
                            QStringLiteral("Antenna output power"), Slider(QStringLiteral("SliderTxLevel"), -19, 0),
                            QStringLiteral("min power"), QStringLiteral("max power"));
    AddWide(tx, Label(QStringLiteral("lblTxLevelERP")));
    panel->addRow(tx);

    panel->addRow(SliderRow(QStringLiteral("PanelRRangeTxLevelVX"), QStringLiteral("lblTxLevelVX"),
                            QStringLiteral("Antenna output power"), Slider(QStringLiteral("SliderTxLevelVX"), 0, 30),
                            QStringLiteral("min power"), QStringLiteral("max power")));
    panel->addRow(ButtonRow(QStringLiteral("PanelRRangeButtons"),
                            {Button(QStringLiteral("btnGetSquelch"), QStringLiteral("Get")),
                             Button(QStringLiteral("btnSetSquelch"), QStringLiteral("Set"))}));
    return panel;
}

CollapsiblePanel* BuildAntennaPanel()
{
    auto* panel = new CollapsiblePanel(QStringLiteral("CPanelAntenna"), QStringLiteral("Antenna"));
    QWidget* ctrl = Row(QStringLiteral("PanelAntennaCtrl"));
    AddField(ctrl, QStringLiteral("lblAntCtrl"), QStringLiteral("Antenna select"), Combo(QStringLiteral("EditAntCtrl")));
    panel->addRow(ctrl);
    panel->addRow(AntennaRow(0, QStringLiteral("Internal antenna")));
    panel->addRow(AntennaRow(1, QStringLiteral("External antenna")));
    panel->addRow(ButtonRow(QStringLiteral("PanelAntennaButtons"),
                            {Button(QStringLiteral("btnGetAntenna"), QStringLiteral("Get")),
                             Button(QStringLiteral("btnSetAntenna"), QStringLiteral("Set"))}));
    return panel;
}

CollapsiblePanel* BuildTransceiverPanel()
{
    auto* panel = new CollapsiblePanel(QStringLiteral("CPanelTransceiver"), QStringLiteral("Transceiver"));
    QWidget* q = Row(QStringLiteral("PanelTransceiverQ"));
    AddField(q, QStringLiteral("lblQvalue"), QStringLiteral("Q value"), Combo(QStringLiteral("Qvalue")));
    AddField(q, QStringLiteral("lblTxSession"), QStringLiteral("Session"), Combo(QStringLiteral("TxSession")));
    AddWide(q, Check(QStringLiteral("chkTargetSL"), QStringLiteral("Use selected flag (not inventoried)")));
    panel->addRow(q);
    QWidget* qmax = Row(QStringLiteral("PanelTransceiverQMax"));
    AddField(qmax, QStringLiteral("lblQmax"), QStringLiteral("Q max"), Combo(QStringLiteral("Qmax")));
    panel->addRow(qmax);
    QWidget* link = Row(QStringLiteral("PanelTransceiverLink"));
    AddField(link, QStringLiteral("lblLinkspeed"), QStringLiteral("Link speed"), Combo(QStringLiteral("Linkspeed")));
    AddField(link, QStringLiteral("lblDivRatio"), QStringLiteral("Divide ratio"), Combo(QStringLiteral("DivRatio")));
    AddField(link, QStringLiteral("lblRxPreamble"), QStringLiteral("Preamble"), Combo(QStringLiteral("RxPreamble")));
    AddField(link, QStringLiteral("lblDecoding"), QStringLiteral("Decoding"), Combo(QStringLiteral("Decoding")));
    AddField(link, QStringLiteral("lblTari"), QStringLiteral("Tari"), Combo(QStringLiteral("Tari")));
    AddField(link, QStringLiteral("lblTxPw"), QStringLiteral("PW"), Combo(QStringLiteral("TxPw")));
    AddField(link, QStringLiteral("lblTxOne"), QStringLiteral("Data-1"), Combo(QStringLiteral("TxOne")));
    panel->addRow(link);
    panel->addRow(ButtonRow(QStringLiteral("PanelTransceiverButtons"),
                            {Button(QStringLiteral("btnGetTransceiver"), QStringLiteral("Get")),
                             Button(QStringLiteral("btnSetTransceiver"), QStringLiteral("Set"))}));
    return panel;
}

void DockRadioPanels(PanelSetup& setup, UserPrompts& prompts)
{
    for (CollapsiblePanel* p : {BuildReadRangePanel(), BuildAntennaPanel(), BuildTransceiverPanel()})
        setup.dockPanel(p);
    PanelController& c = setup.controller();
    PanelSetup* s = &setup;

    const QList<std::pair<const char*, std::function<void()>>> buttons = {
        {"btnGetSquelch", [&c] { c.btnGetSquelchClick(); }},
        {"btnSetSquelch", [&c] { c.btnSetSquelchClick(); }},
        {"btnGetAntenna", [&c] { c.btnGetAntennaClick(); }},
        {"btnSetAntenna", [&c] { c.btnSetAntennaClick(); }},
        {"btnGetTransceiver", [&c] { c.btnGetTransceiverClick(); }},
        {"btnSetTransceiver", [&c] { c.btnSetTransceiverClick(); }},
    };
    for (const auto& [name, action] : buttons)
        if (auto* button = qobject_cast<QPushButton*>(setup.control(QLatin1String(name))))
            QObject::connect(button, &QPushButton::clicked, s, [s, run = action] {
                run();
                s->UpdateUI();
            });

    QObject::connect(s, &PanelSetup::controlEdited, s, [s, &c](const QString& name) {
        if (name == QLatin1String("SliderSqLevel")) {
            c.SliderSqLevelChange();
            s->OnSetModifiedStyle(QStringLiteral("EditSqLevel"));
        } else if (name == QLatin1String("SliderTxLevelVX")) {
            c.SliderTxLevelVXChange();
        } else if (name == QLatin1String("EditSqLevel")) {
            // Out of the slider's range: error colours, and the slider stays.
            const int maximum = s->lastView().sliders.value(QStringLiteral("SliderSqLevel")).maximum;
            const bool valid = c.OnSqLevelValidate(maximum > 0 ? maximum : 30);
            if (QWidget* edit = s->control(name))
                edit->setStyleSheet(valid ? QString() : QStringLiteral("QLineEdit { color: white; background: red; }"));
        }
    });

    // The mode is switched on the reader itself; the indicator only explains how.
    auto* filter = new ClickFilter(s, [&prompts] {
        prompts.information(QStringLiteral("Enable or disable CORVANE compatible mode with switch next to USB connector."));
    });
    for (const char* name : {"ShapePICSelect", "lblPICSelect"})
        if (QWidget* w = setup.control(QLatin1String(name)))
            w->installEventFilter(filter);
}
