#pragma once
// The Set commands of the configuration panels: each builder turns the panel
// values into one command text, or into a validation message with the control
// to focus, and records the firmware feature the command needs.

#include "PanelState.h"
#include "PanelValues.h"
#include "URequirements.h"

class CustomerCodeList;

// Pseudo-codes of the antenna configuration: command 0x0314 for antenna 0 / 1.
constexpr int kSetAntennaConfig0 = 0x031400;
constexpr int kSetAntennaConfig1 = 0x031401;

struct SetCommandContext
{
    const PanelValues& values;
    const PanelState& state;
    const ReaderIdentity& identity;
    const CustomerCodeList& customerCodes;
};

// Codes: 0x0102, 0x0155, 0x010D, 0x020C, 0x010B, 0x0203, 0x0201, 0x0202, 0x0311,
// 0x0313, 0x031400, 0x031401. Any other code gives an invalid message.
TCommandMessage BuildSetCommand(int code, const SetCommandContext& ctx);

// LED brightness slider (0-20) <-> percent, on a 1.75 power curve.
int LedBrightnessPercent(int position);
int LedBrightnessPosition(int percent);

// Constant-length assistance of the extra output: the constant length after
// the value text changed, for the protocol index.
int ConstantLengthFor(int protocol, const QString& valueText, int currentLength);

// The payload byte of the DIP switches and of the QZ flags.
uint8_t DipSwitchByte(const PanelValues& v);
uint8_t TorveQzFlagsByte(const PanelValues& v);
