#pragma once
// The Get and Set buttons of the side-bar panels and the whole-reader
// operations (power toggle, baud rate, factory defaults, read all, write all)
// as core operations over the link, the register table and the panel values.
// The reply handlers of the panel commands are installed in the dispatcher.

#include "PanelState.h"
#include "PanelValues.h"
#include "SetCommands.h"

#include <QObject>
#include <functional>
#include <optional>

class CustomerCodeList;
class RegisterIO;
class RegisterTable;
class ReplyDispatcher;
class ReaderLink;
class UserPrompts;

constexpr int kPanelCommandTimeoutMs = 1000;

class PanelController : public QObject
{
    Q_OBJECT
public:
    PanelController(PanelValues& values, PanelState& state, CustomerCodeList& codes, ReaderIdentity& identity,
                    RegisterTable& table, RegisterIO& registers, ReaderLink& comm, UserPrompts& prompts,
                    QObject* parent = nullptr);

    // Reply handlers (0x102 0x10B 0x10C 0x10D 0x11C 0x201 0x202 0x203 0x20C
    // 0x311-0x314) and the register fields of the panels.
    void install(ReplyDispatcher& dispatcher);

    // Optional collaborators.
    void setChannelListReader(std::function<bool()> reader) { m_readChannelList = std::move(reader); }
    // The customer-code editor: runs modally on the list, true when closed with OK.
    void setCustomerCodeEditor(std::function<bool()> editor) { m_editCustomerCodes = std::move(editor); }
    // Extra program state cleared with the factory picture (the monitor-file record).
    void setResetHook(std::function<void()> hook) { m_resetHook = std::move(hook); }

    SetCommandContext context() const { return {m_values, m_state, m_identity, m_codes}; }
    TCommandMessage BuildSetCommand(int code) const { return ::BuildSetCommand(code, context()); }
    // Build -> Check -> Send of one Set command; an empty text succeeds silently.
    bool SetSequence(int code);
    bool GetSequence(const QString& command);

    // ---- buttons -------------------------------------------------------------
    bool btnGetReadDataClick();
    bool btnSetReadDataClick();
    void btnEditPasswordClick(const QString& edit); // AccessPwd, KillPwd or AuthKey
    bool btnGetTorveQZClick();
    bool btnSetTorveQZClick();
    bool lblCustCodeClick();
    bool btnSetRelayClick();
    bool btnGetRelayClick();
    bool btnActivateRelayClick();
    bool btnSetOutputClick();
    bool btnGetOutputClick();
    bool btnSetLedCtrlClick() { return SetSequence(0x0201); }
    bool btnGetLedCtrlClick() { return GetSequence("0201"); }
    bool btnSetOutputExtraClick();
    bool btnGetOutputExtraClick();
    bool btnSetOutputMsgClick() { return SetSequence(0x0203); }
    bool btnGetOutputMsgClick() { return GetSequence("0203"); }
    bool btnSetSquelchClick();
    bool btnGetSquelchClick();
    bool btnSetAntennaClick();
    bool btnGetAntennaClick();
    bool btnSetTransceiverClick();
    bool btnGetTransceiverClick();

    // ---- whole reader ---------------------------------------------------------
    bool btnPowerToggleClick();
    bool mnuChangeBaudrateClick();
    void mnuResetRegsClick();
    void ResetControls();
    bool ReadAllSettings();
    bool WriteAllSettings();

    // Bold marking of a control that changed; nullopt while the registers or
    // the factory picture fill the controls.
    std::optional<bool> modifiedStyleFor(const QString& name) const;
    bool markingSuspended() const { return m_suspendMarking > 0; }


    // Constant-length assistance when the constant value text changed.
    void EditOutputExtraCValChange();
    // Slider of the read range: copies the RSSI threshold into its edit.
    void SliderSqLevelChange();
    // The internal antenna's power follows the long-range power slider.
    void SliderTxLevelVXChange();
    // A typed threshold moves the slider when it lies within `maximum`.
    bool OnSqLevelValidate(int maximum);

signals:
    void updateUiRequested();
    void focusRequested(const QString& control);
    // The fonts of these controls go back to regular.
    void modifiedMarksReset(const QStringList& controls);
    void customerCodesChanged();

private:
    bool send(const QString& text, int timeoutMs = kPanelCommandTimeoutMs);
    bool check(const TCommandMessage& msg);
    bool sendChecked(const TCommandMessage& msg);
    bool writeRegisters(const QList<int>& addresses);
    bool writeChangedRegisters();
    void registersToControls();
    void updateUi() { emit updateUiRequested(); }

    PanelValues& m_values;
    PanelState& m_state;
    CustomerCodeList& m_codes;
    ReaderIdentity& m_identity;
    RegisterTable& m_table;
    RegisterIO& m_registers;
    ReaderLink& m_comm;
    UserPrompts& m_prompts;
    std::function<bool()> m_readChannelList;
    std::function<bool()> m_editCustomerCodes;
    std::function<void()> m_resetHook;
    int m_suspendMarking = 0;
};
