#include "SidebarPanels.h"

#include "CollapsiblePanel.h"
#include "LedColorCombo.h"
#include "PanelValues.h"
#include "PanelWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

using namespace panelui;

namespace {

QWidget* CheckRow(const QString& name, const QList<QCheckBox*>& boxes)
{
    QWidget* row = Row(name);
    for (QCheckBox* b : boxes)
        AddWide(row, b);
    return row;
}

// A password or key: check box, "Edit" button and the write-only edit.
QWidget* SecretRow(const QString& rowName, QCheckBox* box, const QString& buttonName, const QString& editName,
                   int length)
{
    QWidget* row = Row(rowName);
    QGridLayout* grid = RowGrid(row);
    grid->addWidget(box, 0, 0);
    QPushButton* edit = Button(buttonName, QStringLiteral("Edit"));
    edit->setToolTip(QStringLiteral("Type a new value; the reader keeps its own until then"));
    grid->addWidget(edit, 0, 1, Qt::AlignRight);
    QLineEdit* secret = Edit(editName, EditKind::Hex, length);
    // Shown while typed, masked otherwise; never filled from the reader.
    secret->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    secret->setPlaceholderText(QStringLiteral("%1 hex digits").arg(length));
    secret->setVisible(false);
    grid->addWidget(secret, 1, 0, 1, 3);
    return row;
}

LedColorCombo* ColorCombo(const QString& name)
{
    auto* combo = new LedColorCombo;
    combo->setObjectName(name);
    if (const ControlDef* def = FindPanelControl(name))
        combo->addItems(def->items);
    return combo;
}

} // namespace

CollapsiblePanel* BuildReadDataPanel()
{
    auto* panel = new CollapsiblePanel(QStringLiteral("CPanelReadData"), QStringLiteral("Read data"));

    QWidget* mode = Row(QStringLiteral("PanelReadDataMode"));
    AddField(mode, QStringLiteral("lblReadData"), QStringLiteral("Read data"), Combo(QStringLiteral("ReadData")));
    panel->addRow(mode);

    panel->addRow(CheckRow(QStringLiteral("PanelSelectEnable"), {Check(QStringLiteral("chkSelectEnable"), QStringLiteral("Select"))}));
    QWidget* selMode = Row(QStringLiteral("PanelSelMode"));
    AddField(selMode, QStringLiteral("lblSelectMode"), QStringLiteral("Select mode"), Combo(QStringLiteral("SelectMode")));
    panel->addRow(selMode);
    QWidget* selInfo = Row(QStringLiteral("PanelSelInfo"));
    AddField(selInfo, QStringLiteral("lblSelectBank"), QStringLiteral("Memory bank"), Combo(QStringLiteral("SelectBank")));
    AddField(selInfo, QStringLiteral("lblSelectPointer"), QStringLiteral("Bit pointer"),
             Edit(QStringLiteral("SelectPointer"), EditKind::Integer, 3));
    QLineEdit* mask = Edit(QStringLiteral("SelectMask"), EditKind::Hex, 8);
    mask->setToolTip(QStringLiteral("Mask, up to 8 hexadecimal digits"));
    AddField(selInfo, QStringLiteral("lblSelectMask"), QStringLiteral("Mask (hex)"), mask);
    panel->addRow(selInfo);

    panel->addRow(CheckRow(QStringLiteral("PanelReadEnable"), {Check(QStringLiteral("chkReadEnable"), QStringLiteral("Read"))}));
    QWidget* readInfo = Row(QStringLiteral("PanelReadInfo"));
    AddField(readInfo, QStringLiteral("lblReadBank"), QStringLiteral("Memory bank"), Combo(QStringLiteral("ReadBank")));
    AddField(readInfo, QStringLiteral("lblReadWordAddr"), QStringLiteral("Start word"),
             Edit(QStringLiteral("ReadWordAddr"), EditKind::Integer, 3));
    AddField(readInfo, QStringLiteral("lblReadWordLen"), QStringLiteral("Word count"),
             Edit(QStringLiteral("ReadWordLen"), EditKind::Integer, 2));
    panel->addRow(readInfo);

    panel->addRow(SecretRow(QStringLiteral("PanelAccessPwd"), Check(QStringLiteral("chkAccessPwd"), QStringLiteral("Use access pwd")),
                            QStringLiteral("btnEditAccessPwd"), QStringLiteral("AccessPwd"), 8));
    panel->addRow(SecretRow(QStringLiteral("PanelKillPwd"), Check(QStringLiteral("chkKillPwd"), QStringLiteral("Verify kill pwd")),
                            QStringLiteral("btnEditKillPwd"), QStringLiteral("KillPwd"), 8));
    panel->addRow(SecretRow(QStringLiteral("PanelAuthKey"), Check(QStringLiteral("chkAuthKey"), QStringLiteral("Gen2 V2 AES")),
                            QStringLiteral("btnEditAuthKey"), QStringLiteral("AuthKey"), 32));
    panel->addRow(CheckRow(QStringLiteral("PanelAuthDiversify"),
                           {Check(QStringLiteral("chkDiversifyKey"), QStringLiteral("Use key diversification"))}));

    panel->addRow(ButtonRow(QStringLiteral("PanelReadDataButtons"),
                            {Button(QStringLiteral("btnGetReadData"), QStringLiteral("Get")),
                             Button(QStringLiteral("btnSetReadData"), QStringLiteral("Set"))}));
    return panel;
}

CollapsiblePanel* BuildTorveQzPanel()
{
    auto* panel = new CollapsiblePanel(QStringLiteral("CPanelTorveQZ"), QStringLiteral("Torve QZ decoding"));
    panel->addRow(InfoRow(QStringLiteral("PanelTorveQZRequirements"), QStringLiteral("Requires firmware version v254")));

    QWidget* pic = Row(QStringLiteral("PanelPICSelect"));
    QLabel* shape = Label(QStringLiteral("ShapePICSelect"));
    shape->setFixedSize(14, 14);
    shape->setStyleSheet(QStringLiteral("QLabel { background: silver; border: 1px solid gray; border-radius: 7px; }"));
    RowGrid(pic)->addWidget(shape, 0, 0);
    RowGrid(pic)->addWidget(Label(QStringLiteral("lblPICSelect"), QStringLiteral("CORVANE compatible mode")), 0, 1);
    panel->addRow(pic);
    QWidget* dips = Row(QStringLiteral("PanelPICSwitches"));
    RowGrid(dips)->addWidget(Label(QStringLiteral("lblPICSwitches"), QStringLiteral("DIP switches")), 0, 0, 1, 8);
    for (int sw = 1; sw <= 8; ++sw)
        RowGrid(dips)->addWidget(Check(QStringLiteral("chkDIP%1").arg(sw), QString::number(sw)), 1, sw - 1);
    panel->addRow(dips);

    panel->addRow(CheckRow(QStringLiteral("PanelTorveQZEnable"),
                           {Check(QStringLiteral("chkTorveQZ_Enabled"), QStringLiteral("Enable decode Torve QZ"))}));
    QWidget* flags = CheckRow(QStringLiteral("PanelTorveQZFlags"),
                              {Check(QStringLiteral("chkTorveQZ_Decimal"), QStringLiteral("Output tagnumber in decimal")),
                               Check(QStringLiteral("chkTorveQZ_AddCustCode"), QStringLiteral("Output custcode")),
                               Check(QStringLiteral("chkTorveQZ_ChkCustCode"), QStringLiteral("Enable only valid custcode")),
                               Check(QStringLiteral("chkTorveQZ_OtherFormats"), QStringLiteral("Allow other tag formats"))});
    auto* cust = new ClickLabel;
    cust->setObjectName(QStringLiteral("lblCustCode"));
    cust->setCursor(Qt::PointingHandCursor);
    cust->setStyleSheet(QStringLiteral("QLabel { color: #0000c0; text-decoration: underline; }"));
    cust->setMinimumWidth(80);
    cust->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cust->setToolTip(QStringLiteral("Click to edit the customer codes"));
    AddWide(flags, cust);
    panel->addRow(flags);

    panel->addRow(ButtonRow(QStringLiteral("PanelTorveQZButtons"),
                            {Button(QStringLiteral("btnGetTorveQZ"), QStringLiteral("Get")),
                             Button(QStringLiteral("btnSetTorveQZ"), QStringLiteral("Set"))}));
    return panel;
}

CollapsiblePanel* BuildRelayPanel()
{
    auto* panel = new CollapsiblePanel(QStringLiteral("CPanelRelay"), QStringLiteral("Relay"));
    QWidget* times = Row(QStringLiteral("PanelRelayTimes"));
    AddField(times, QStringLiteral("lblHoldTime"), QStringLiteral("Tag hold time"),
             Edit(QStringLiteral("HoldTime"), EditKind::Decimal1), QStringLiteral(" sec"));
    AddField(times, QStringLiteral("lblVehicleTime"), QStringLiteral("Vehicle hold time"),
             Edit(QStringLiteral("VehicleTime"), EditKind::Decimal1), QStringLiteral(" sec"));
    panel->addRow(times);
    panel->addRow(CheckRow(QStringLiteral("PanelRelayAuto"),
                           {Check(QStringLiteral("chkAutoRelay"), QStringLiteral("Automatic relay activation"))}));
    QWidget* off = Row(QStringLiteral("PanelRelayOfftime"));
    AddField(off, QStringLiteral("lblOfftime"), QStringLiteral("RF off time"),
             Edit(QStringLiteral("Offtime"), EditKind::Integer, 5), QStringLiteral(" ms"));
    AddWide(off, Check(QStringLiteral("chkRandomOff"), QStringLiteral("Random off time")));
    panel->addRow(off);
    panel->addRow(ButtonRow(QStringLiteral("PanelRelayButtons"),
                            {Button(QStringLiteral("btnActivateRelay"), QStringLiteral("Activate relay now !")),
                             Button(QStringLiteral("btnGetRelay"), QStringLiteral("Get")),
                             Button(QStringLiteral("btnSetRelay"), QStringLiteral("Set"))}));
    return panel;
}

CollapsiblePanel* BuildLedCtrlPanel()
{
    auto* panel = new CollapsiblePanel(QStringLiteral("CPanelLedCtrl"), QStringLiteral("LED control"));
    panel->addRow(InfoRow(QStringLiteral("PanelLedCtrlRequirements"), QStringLiteral("Not available on tRELL Sola !")));
    QWidget* select = Row(QStringLiteral("PanelLedCtrlSelect"));
    AddField(select, QStringLiteral("lblLedCtrlMode"), QStringLiteral("Mode"), Combo(QStringLiteral("EditLedCtrlMode")));
    panel->addRow(select);
    QWidget* direct = Row(QStringLiteral("PanelLedCtrlDirect"));
    AddField(direct, QStringLiteral("lblLedCtrlDirect"), QStringLiteral("Color"), ColorCombo(QStringLiteral("EditLedCtrlDirect")));
    panel->addRow(direct);
    QWidget* r42 = Row(QStringLiteral("PanelLedCtrl42"));
    AddField(r42, QStringLiteral("lblLedCtrl02"), QStringLiteral("Color UL+NA"), ColorCombo(QStringLiteral("EditLedCtrl02")));
    AddField(r42, QStringLiteral("lblLedCtrl40"), QStringLiteral("Color idle"), ColorCombo(QStringLiteral("EditLedCtrl40")));
    panel->addRow(r42);
    QWidget* r81 = Row(QStringLiteral("PanelLedCtrl81"));
    AddField(r81, QStringLiteral("lblLedCtrl80"), QStringLiteral("Color NA"), ColorCombo(QStringLiteral("EditLedCtrl80")));
    AddField(r81, QStringLiteral("lblLedCtrl01"), QStringLiteral("Color UL"), ColorCombo(QStringLiteral("EditLedCtrl01")));
    panel->addRow(r81);
    QWidget* bright = Row(QStringLiteral("PanelLedBrightness"));
    AddField(bright, QStringLiteral("lblLedBrightness"), QStringLiteral("Brightness"),
             Slider(QStringLiteral("SliderLedBrightness"), 0, 20));
    panel->addRow(bright);
    panel->addRow(ButtonRow(QStringLiteral("PanelLedCtrlButtons"),
                            {Button(QStringLiteral("btnGetLedCtrl"), QStringLiteral("Get")),
                             Button(QStringLiteral("btnSetLedCtrl"), QStringLiteral("Set"))}));
    return panel;
}

CollapsiblePanel* BuildOutputPanel()
{
    auto* panel = new CollapsiblePanel(QStringLiteral("CPanelOutput"), QStringLiteral("Output"));
    panel->addRow(CheckRow(QStringLiteral("PanelOutputFlags"),
                           {Check(QStringLiteral("chkSerialDump"), QStringLiteral("Enable serial id-events")),
                            Check(QStringLiteral("chkSerialRepeat"), QStringLiteral("Fast repeat serial id-events")),
                            Check(QStringLiteral("chkRepeatHoldtime"), QStringLiteral("Repeat using 'hold time' interval")),
                            Check(QStringLiteral("chkEnableVehicles"), QStringLiteral("Enable vehicle id-events"))}));
    QWidget* vexa = Row(QStringLiteral("PanelVexaFlags"));
    AddField(vexa, QStringLiteral("lblIFSelect"), QStringLiteral("Main comm interface"), Combo(QStringLiteral("EditIFSelect")));
    AddWide(vexa, Check(QStringLiteral("chkVexaFlagsClkDbl"), QStringLiteral("Disable R2000 workaround")));
    panel->addRow(vexa);
    panel->addRow(ButtonRow(QStringLiteral("PanelOutputButtons"),
                            {Button(QStringLiteral("btnGetOutput"), QStringLiteral("Get")),
                             Button(QStringLiteral("btnSetOutput"), QStringLiteral("Set"))}));
    return panel;
}

CollapsiblePanel* BuildOutputExtraPanel()
{
    auto* panel = new CollapsiblePanel(QStringLiteral("CPanelOutputExtra"), QStringLiteral("Extra output"));
    panel->addRow(InfoRow(QStringLiteral("PanelOutputExtraRequirements"), QStringLiteral("Not supported")));
    QWidget* select = Row(QStringLiteral("PanelOutputExtraSelect"));
    AddField(select, QStringLiteral("lblOutputExtraSelect"), QStringLiteral("Protocol"),
             Combo(QStringLiteral("EditOutputExtraSelect")));
    panel->addRow(select);
    QWidget* source = Row(QStringLiteral("PanelOutputExtraSource"));
    AddField(source, QStringLiteral("lblOutputExtraSource"), QStringLiteral("Data source"),
             Combo(QStringLiteral("EditOutputExtraSource")));
    panel->addRow(source);
    QWidget* align = Row(QStringLiteral("PanelOutputExtraAlign"));
    AddField(align, QStringLiteral("lblOutputExtraAlign"), QStringLiteral("Alignment"),
             Combo(QStringLiteral("EditOutputExtraAlign")));
    panel->addRow(align);
    QWidget* len = Row(QStringLiteral("PanelOutputExtraLen"));
    AddField(len, QStringLiteral("lblOutputExtraLen"), QStringLiteral("Data length"),
             Edit(QStringLiteral("EditOutputExtraLen"), EditKind::Integer, 3));
    AddField(len, QStringLiteral("lblOutputExtraOffset"), QStringLiteral("Offset"),
             Edit(QStringLiteral("EditOutputExtraOffset"), EditKind::Integer, 3));
    panel->addRow(len);
    panel->addRow(CheckRow(QStringLiteral("PanelWiegandFlags"),
                           {Check(QStringLiteral("chkWiegandAddParity"), QStringLiteral("Add parity bits")),
                            Check(QStringLiteral("chkWiegandOverrule"), QStringLiteral("Overrule wiegand formatted tags"))}));
    QWidget* mag = CheckRow(QStringLiteral("PanelMagstripeFlags"),
                            {Check(QStringLiteral("chkMagstripeAddSSL"), QStringLiteral("Add start, stop-sentinel and LRC")),
                             Check(QStringLiteral("chkMagstripeAddPPA"), QStringLiteral("Add preamble and postamble clocks")),
                             Check(QStringLiteral("chkMagstripeBin2Bcd"), QStringLiteral("Convert data from hex to decimal"))});
    QLabel* bcd = Label(QStringLiteral("LabelMagstripeBin2Bcd"));
    bcd->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    AddWide(mag, bcd);
    panel->addRow(mag);
    panel->addRow(CheckRow(QStringLiteral("PanelOutputExtraConstEnable"),
                           {Check(QStringLiteral("chkOutputExtraConstEnable"), QStringLiteral("Add constant"))}));
    QWidget* constant = Row(QStringLiteral("PanelOutputExtraConst"));
    AddField(constant, QStringLiteral("lblOutputExtraCVal"), QStringLiteral("Value"),
             Edit(QStringLiteral("EditOutputExtraCVal"), EditKind::Integer, 10));
    AddField(constant, QStringLiteral("lblOutputExtraCLen"), QStringLiteral("Length"),
             Edit(QStringLiteral("EditOutputExtraCLen"), EditKind::Integer, 2), QStringLiteral(" bits"));
    AddField(constant, QStringLiteral("lblOutputExtraCPos"), QStringLiteral("Position"),
             Combo(QStringLiteral("EditOutputExtraCPos")));
    panel->addRow(constant);
    QWidget* info = Row(QStringLiteral("PanelWiegandInfo"));
    QLabel* info1 = Label(QStringLiteral("LabelWiegandInfo1"));
    QFont bold = info1->font();
    bold.setBold(true);
    info1->setFont(bold);
    AddWide(info, info1);
    QLabel* info2 = Label(QStringLiteral("LabelWiegandInfo2"));
    info2->setWordWrap(true);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    info2->setFont(mono);
    AddWide(info, info2);
    panel->addRow(info);
    panel->addRow(ButtonRow(QStringLiteral("PanelOutputExtraButtons"),
                            {Button(QStringLiteral("btnGetOutputExtra"), QStringLiteral("Get")),
                             Button(QStringLiteral("btnSetOutputExtra"), QStringLiteral("Set"))}));
    return panel;
}

CollapsiblePanel* BuildOutputMsgPanel()
{
    auto* panel = new CollapsiblePanel(QStringLiteral("CPanelOutputMsg"), QStringLiteral("Output message format"));
    panel->addRow(InfoRow(QStringLiteral("PanelOutputMsgRequirements"), QStringLiteral("Requires firmware version v251")));
    QWidget* source = Row(QStringLiteral("PanelOutputMsgSource"));
    AddField(source, QStringLiteral("lblOutputMsgSource"), QStringLiteral("Tag data"), Combo(QStringLiteral("EditOutputMsgSource")));
    panel->addRow(source);
    QWidget* align = Row(QStringLiteral("PanelOutputMsgAlign"));
    AddField(align, QStringLiteral("lblOutputMsgAlign"), QStringLiteral("Alignment"), Combo(QStringLiteral("EditOutputMsgAlign")));
    AddField(align, QStringLiteral("lblOutputMsgLen"), QStringLiteral("Length"),
             Edit(QStringLiteral("EditOutputMsgLen"), EditKind::Integer, 3), QStringLiteral(" bytes"));
    AddField(align, QStringLiteral("lblOutputMsgOffset"), QStringLiteral("Offset"),
             Edit(QStringLiteral("EditOutputMsgOffset"), EditKind::Integer, 3), QStringLiteral(" bytes"));
    panel->addRow(align);
    QWidget* prefix = Row(QStringLiteral("PanelOutputMsgPrefix"));
    QLineEdit* prefixEdit = Edit(QStringLiteral("EditOutputMsgPrefix"), EditKind::Text);
    prefixEdit->setToolTip(QStringLiteral("Up to 4 characters; control characters by name, e.g. <STX>.\n"
                                          "Control characters do not reach the tag list: events are "
                                          "matched without them."));
    AddField(prefix, QStringLiteral("lblOutputMsgPrefix"), QStringLiteral("Prefix"), prefixEdit);
    panel->addRow(prefix);
    QWidget* suffix = Row(QStringLiteral("PanelOutputMsgSuffix"));
    QLineEdit* suffixEdit = Edit(QStringLiteral("EditOutputMsgSuffix"), EditKind::Text);
    suffixEdit->setToolTip(prefixEdit->toolTip());
    AddField(suffix, QStringLiteral("lblOutputMsgSuffix"), QStringLiteral("Suffix"), suffixEdit);
    panel->addRow(suffix);
    panel->addRow(CheckRow(QStringLiteral("PanelOutputMsgFlags"),
                           {Check(QStringLiteral("chkOutputMsgAddLen"), QStringLiteral("Transmit data length")),
                            Check(QStringLiteral("chkOutputMsgAddStat"), QStringLiteral("Transmit tag status")),
                            Check(QStringLiteral("chkOutputMsgAddPC"), QStringLiteral("Transmit PC (protocol control)")),
                            Check(QStringLiteral("chkOutputMsgAddCRLF"), QStringLiteral("Append CR/LF"))}));
    panel->addRow(CheckRow(QStringLiteral("PanelOutputMsgAddAntNo"),
                           {Check(QStringLiteral("chkOutputMsgAddAntno"), QStringLiteral("Transmit antenna number"))}));
    panel->addRow(CheckRow(QStringLiteral("PanelOutputMsgDeister"),
                           {Check(QStringLiteral("chkOutputMsgDeister"), QStringLiteral("Deister protocol"))}));
    panel->addRow(ButtonRow(QStringLiteral("PanelOutputMsgButtons"),
                            {Button(QStringLiteral("btnGetOutputMsg"), QStringLiteral("Get")),
                             Button(QStringLiteral("btnSetOutputMsg"), QStringLiteral("Set"))}));
    return panel;
}
