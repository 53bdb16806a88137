#include "PanelController.h"

#include "PanelRegisters.h"
#include "PanelReplies.h"
#include "RegisterIO.h"
#include "RegisterTable.h"
#include "ReplyDispatcher.h"
#include "ReaderLink.h"
#include "UCustCodes.h"
#include "UserPrompts.h"

#include <QPointer>
#include <QScopeGuard>

PanelController::PanelController(PanelValues& values, PanelState& state, CustomerCodeList& codes,
                                 ReaderIdentity& identity, RegisterTable& table, RegisterIO& registers,
                                 ReaderLink& comm, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_values(values), m_state(state), m_codes(codes), m_identity(identity), m_table(table),
      m_registers(registers), m_comm(comm), m_prompts(prompts)
{
}

void PanelController::install(ReplyDispatcher& d)
{
    auto refreshed = [&d](bool handled) {
        if (handled)
            d.UpdateUI();
    };
    d.setHandler(0x102, [this, refreshed](const Reply& r) { refreshed(ApplyReadDataReply(r.payload, m_values)); });
    d.setHandler(0x10B, [this, refreshed](const Reply& r) {
        refreshed(ApplyExtraOutputReply(r.payload, m_values, m_state));
    });
    d.setHandler(0x10C, [this](const Reply& r) {
        if (ApplyCustomerCodeWordsReply(r.payload, m_codes, m_identity.ReaderType))
            emit customerCodesChanged();
    });
    d.setHandler(0x10D, [this](const Reply& r) {
        const int before = m_codes.count();
        if (!ApplyTorveQzReply(r.payload, m_values, m_state, m_codes, m_identity.ReaderType))
            return;
        if (r.payload.size() >= 3 || before != m_codes.count())
            emit customerCodesChanged();
        m_table.RegistersToControls(); // also puts the QZ boxes back to regular type
    });
    d.setHandler(0x11C, [this](const Reply& r) { ApplyLastSeenCodeReply(r.payload, m_state); });
    d.setHandler(0x201, [this, refreshed](const Reply& r) { refreshed(ApplyLedReply(r.payload, m_values, m_state)); });
    d.setHandler(0x202, [this, refreshed](const Reply& r) { refreshed(ApplyAntennaSelectReply(r.payload, m_values)); });
    d.setHandler(0x203, [this, refreshed](const Reply& r) {
        refreshed(ApplyOutputMessageReply(r.payload, m_values, m_state));
    });
    d.setHandler(0x20C, [this](const Reply& r) {
        if (ApplyCustomerCodeListReply(r.payload, m_codes, m_identity.ReaderType))
            emit customerCodesChanged();
    });
    d.setHandler(0x311, [this, refreshed](const Reply& r) { refreshed(ApplyVexaFlagsReply(r.payload, m_values)); });
    d.setHandler(0x312, [this, refreshed](const Reply& r) { refreshed(ApplyCorvaneReply(r.payload, m_state)); });
    d.setHandler(0x313, [this, refreshed](const Reply& r) { refreshed(ApplyDipSwitchReply(r.payload, m_values)); });
    d.setHandler(0x314, [this, refreshed](const Reply& r) {
        refreshed(ApplyAntennaConfigReply(r.payload, m_values));
    });

    AttachPanelRegisters(m_table, m_values);
    // Every filler of the table (the regions' hopping box too) fills, so the
    // marking stands aside for all of them.
    connect(&m_table, &RegisterTable::fillingControls, this,
            [this](bool filling) { m_suspendMarking += filling ? 1 : -1; });
    // Filling the controls from the registers is not a user change: no marking,
    // and the marked controls go back to regular type.
    connect(&m_table, &RegisterTable::controlsRefreshed, this,
            [this] { emit modifiedMarksReset(RegisterMarkedControls()); });
}

// ---- sequences --------------------------------------------------------------------

bool PanelController::send(const QString& text, int timeoutMs)
{
    return m_comm.SendCommand(text, timeoutMs, true);
}

bool PanelController::check(const TCommandMessage& msg)
{
    return CheckCommandMessage(msg, m_identity, m_prompts, [this](const QString& c) { emit focusRequested(c); });
}

bool PanelController::sendChecked(const TCommandMessage& msg)
{
    return msg.CommandText.isEmpty() || send(msg.CommandText);
}

bool PanelController::SetSequence(int code)
{
    const TCommandMessage msg = BuildSetCommand(code);
    return check(msg) && sendChecked(msg);
}

bool PanelController::GetSequence(const QString& command)
{
    return send(command);
}

void PanelController::registersToControls()
{
    m_table.RegistersToControls();
}

bool PanelController::writeChangedRegisters()
{
    m_registers.WriteChangedRegisters(false);
    // A failed write leaves its register (and the ones after it) modified.
    const bool longRange = m_identity.isVexa();
    for (int address : GridRegisterAddresses()) {
        if (longRange && address < 0x80)
            continue;
        const RegisterEntry& e = m_table.entry(address);
        if (e.modified && !e.invalid)
            return false;
    }
    return true;
}

bool PanelController::writeRegisters(const QList<int>& addresses)
{
    for (int a : addresses)
        m_table.ControlsToRegister(a);
    registersToControls();
    return writeChangedRegisters();
}

// ---- read data and QZ ----------------------------------------------------------------

bool PanelController::btnGetReadDataClick() { return GetSequence("0102"); }

bool PanelController::btnSetReadDataClick()
{
    // Both are checked before the first is sent, so one message stops the Set.
    const TCommandMessage readData = BuildSetCommand(0x0102);
    if (!check(readData))
        return false;
    const TCommandMessage key = BuildSetCommand(0x0155);
    if (!check(key))
        return false;
    if (!sendChecked(readData) || !sendChecked(key))
        return false;
    m_values.hideSecrets();
    updateUi();
    return true;
}

void PanelController::btnEditPasswordClick(const QString& edit)
{
    m_values.setText(edit, QString());
    m_values.setEditing(edit, true);
    updateUi();
    emit focusRequested(edit);
}

bool PanelController::btnGetTorveQZClick()
{
    bool ok = true;
    if (m_identity.isVexa())
        ok = send("0312") && send("0313");
    ok = ok && send("010D");
    // The customer codes are read whatever became of the flags.
    if (FeatureAvailable(FeatureCustomerCodes, m_identity))
        ok = send("010C01") && ok;
    return ok;
}

bool PanelController::btnSetTorveQZClick()
{
    if (m_identity.isVexa() && !SetSequence(0x0313))
        return false;
    return SetSequence(0x010D);
}

bool PanelController::lblCustCodeClick()
{
    if (!FeatureAvailable(FeatureCustomerCodes, m_identity)) {
        m_prompts.error("Error: edit customer-codes is not supported by this firmware version");
        return false;
    }
    if (!m_editCustomerCodes || !m_editCustomerCodes())
        return false;
    emit customerCodesChanged();
    if (!m_state.customerCodesChanged)
        return true;
    // A failed send keeps the flag, so the next OK tries again.
    if (!SetSequence(0x020C))
        return false;
    m_state.customerCodesChanged = false;
    return true;
}

// ---- relay, output, LED, extra output --------------------------------------------------

bool PanelController::btnSetRelayClick() { return writeRegisters({0x8B, 0x8D, 0x88, 0x80, 0x86}); }

bool PanelController::btnGetRelayClick() { return m_registers.btnReadRegsClick(); }

bool PanelController::btnActivateRelayClick() { return send("010602"); }

bool PanelController::btnSetOutputClick()
{
    if (m_identity.isVexa())
        SetSequence(0x0311); // its outcome does not hold back the registers
    return writeRegisters({0x86});
}

bool PanelController::btnGetOutputClick()
{
    if (m_identity.isVexa() && !send("0311"))
        return false;
    return m_registers.RefreshRegisters(true);
}

// OSDP carries no extra output: both buttons succeed without traffic.
bool PanelController::btnSetOutputExtraClick() { return m_comm.IsOsdp() || SetSequence(0x010B); }
bool PanelController::btnGetOutputExtraClick() { return m_comm.IsOsdp() || GetSequence("010B"); }

// ---- read range, antennas, transceiver ----------------------------------------------------

bool PanelController::btnSetSquelchClick()
{
    m_table.ControlsToRegister(0x8A);
    if (m_identity.isVexa()) {
        const TCommandMessage a0 = BuildSetCommand(kSetAntennaConfig0);
        const TCommandMessage a1 = BuildSetCommand(kSetAntennaConfig1);
        if (!check(a0) || !check(a1))
            return false;
        if (sendChecked(a0))
            sendChecked(a1);
    } else {
        m_table.ControlsToRegister(0x15);
    }
    registersToControls();
    return writeChangedRegisters();
}

bool PanelController::btnGetSquelchClick()
{
    if (m_identity.isVexa() && !(send("0202") && send("031400") && send("031401")))
        return false;
    return m_registers.RefreshRegisters(true);
}

bool PanelController::btnSetAntennaClick()
{
    // A failed check skips its command; a failed send ends the Set.
    bool ok = true;
    for (int code : {0x0202, kSetAntennaConfig0, kSetAntennaConfig1}) {
        const TCommandMessage msg = BuildSetCommand(code);
        if (!check(msg)) {
            ok = false;
            continue;
        }
        if (!sendChecked(msg))
            return false;
    }
    return ok;
}

bool PanelController::btnGetAntennaClick()
{
    if (!send("0202"))
        return false;
    if (m_identity.isVexa())
        return send("031400") && send("031401");
    return true;
}

bool PanelController::btnSetTransceiverClick() { return writeRegisters({0x80, 0x84, 0x83, 0x85, 0x01, 0x02}); }

bool PanelController::btnGetTransceiverClick() { return m_registers.RefreshRegisters(true); }

// ---- whole reader ---------------------------------------------------------------------------

bool PanelController::btnPowerToggleClick()
{
    // Without a reader the toggle would only leave a pending write behind.
    if (!m_comm.IsOpen())
        return false;
    int r = m_table.value(0x80);
    r = (r & 0x10) ? (r & ~0x30) : (r | 0x30);
    m_table.setModifiedValue(0x80, r);
    registersToControls();
    return writeChangedRegisters();
}

bool PanelController::mnuChangeBaudrateClick()
{
    QStringList rates;
    for (int i = 0; i <= 6; ++i)
        rates << QString::number(BaudRateForRegister(i));
    const int current = m_table.value(kRegisterBaudRate);
    const int chosen = m_prompts.selectFromList("Setup baudrate", "Setup baudrate", rates,
                                                current >= 0 && current <= 6 ? current : -1);
    if (chosen < 0 || chosen > 6)
        return false;
    m_table.setComputedValue(kRegisterBaudRate, chosen);
    registersToControls();
    const int written = m_registers.WriteChangedRegisters(false);
    if (written == 1)
        m_prompts.information(QString("Baudrate set to %1").arg(m_comm.BaudRate()));
    return !m_table.isModified(kRegisterBaudRate);
}

void PanelController::mnuResetRegsClick()
{
    if (!m_comm.IsOpen()) {
        ResetControls();
        return;
    }
    if (!m_prompts.yesNo("Reset reader settings to factory defaults?"))
        return;
    ResetControls();
    send("01FF", 0);
}

void PanelController::ResetControls()
{
    {
        ++m_suspendMarking;
        auto resume = qScopeGuard([this] { --m_suspendMarking; });
        ApplyFactoryControls(m_values);
        m_codes.empty();
        m_state.lastQzFlags = 0;
        if (m_resetHook)
            m_resetHook();
    }
    emit modifiedMarksReset(RegisterMarkedControls());
    emit customerCodesChanged();
    updateUi();
}

bool PanelController::ReadAllSettings()
{
    if (!send("0102"))
        return false;
    if (!btnGetOutputExtraClick())
        return false;
    if (m_identity.isVexa() && !(send("0312") && send("0313")))
        return false;
    if (!send("010D"))
        return false;
    if (FeatureAvailable(FeatureCustomerCodes, m_identity) && !send("010C01"))
        return false;
    if (!(send("0201") && send("0202") && send("0203")))
        return false;
    if (m_readChannelList && !m_readChannelList())
        return false;
    if (m_identity.isVexa() && !(send("031400") && send("031401") && send("0311")))
        return false;
    return m_registers.RefreshRegisters(true);
}

bool PanelController::WriteAllSettings()
{
    {
        const TCommandMessage readData = BuildSetCommand(0x0102);
        const TCommandMessage key = BuildSetCommand(0x0155);
        if (!check(readData) || !check(key) || !sendChecked(readData) || !sendChecked(key))
            return false;
        m_values.hideSecrets();
    }
    if (!btnSetOutputExtraClick())
        return false;
    if (m_identity.isVexa() && !SetSequence(0x0313))
        return false;
    // The list is taken before the flags go out: a reader answers the QZ Set
    // with its own (old) code words, and that reply empties the list.
    const TCommandMessage customerCodes = BuildSetCommand(0x020C);
    if (!SetSequence(0x010D) || !check(customerCodes) || !sendChecked(customerCodes))
        return false;
    if (!(SetSequence(0x0201) && SetSequence(0x0202) && SetSequence(0x0203)))
        return false;
    if (m_identity.isVexa()) {
        const TCommandMessage a0 = BuildSetCommand(kSetAntennaConfig0);
        const TCommandMessage a1 = BuildSetCommand(kSetAntennaConfig1);
        if (!check(a0) || !check(a1) || !sendChecked(a0) || !sendChecked(a1))
            return false;
        if (!SetSequence(0x0311))
            return false;
    }
    registersToControls();
    return writeChangedRegisters();
}

// ---- control helpers ---------------------------------------------------------------------------

std::optional<bool> PanelController::modifiedStyleFor(const QString& name) const
{
    if (markingSuspended())
        return std::nullopt;
    return ControlDiffersFromReader(name, m_values, m_table, m_state);
}

void PanelController::EditOutputExtraCValChange()
{
    const int protocol = m_values.index("EditOutputExtraSelect");
    const int current = m_values.integer("EditOutputExtraCLen");
    const int length = ConstantLengthFor(protocol, m_values.text("EditOutputExtraCVal"), current);
    if (length != current)
        m_values.setText("EditOutputExtraCLen", QString::number(length));
}

void PanelController::SliderSqLevelChange()
{
    m_values.setText("EditSqLevel", QString::number(m_values.position("SliderSqLevel")));
}

void PanelController::SliderTxLevelVXChange()
{
    m_values.setNumber("EditAntCfgPowerLevel0", m_values.position("SliderTxLevelVX"), 1);
}

bool PanelController::OnSqLevelValidate(int maximum)
{
    bool ok = false;
    const int v = m_values.integer("EditSqLevel", &ok);
    if (!ok || v < 0 || v > maximum)
        return false;
    m_values.setPosition("SliderSqLevel", v);
    return true;
}
