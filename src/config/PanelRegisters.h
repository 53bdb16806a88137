#pragma once
// The register fields of the panels: how the relay, output, read-range,
// transceiver and TX-power controls compute their registers, how the reported
// registers fill them, and which controls turn bold while they differ from
// what the reader last reported.

#include "PanelState.h"
#include "PanelValues.h"

#include <functional>

class RegisterTable;

// Register value from the controls, starting from `current` (bits the panels
// do not own are kept). Returns `current` for registers without panel fields.
int PanelRegisterValue(int address, int current, const PanelValues& v);
// Fills the controls of one register from its value.
void PanelRegisterToControls(int address, int value, PanelValues& v);
// The registers above: 0x01 0x02 0x15 0x80 0x83 0x84 0x85 0x86 0x88 0x8A 0x8B 0x8D.
const QList<int>& PanelRegisterAddresses();

// Installs the contributors and the filler in the table (whose
// fillingControls signal brackets every fill).
void AttachPanelRegisters(RegisterTable& table, PanelValues& v);

// Output power slider of reader types 0-2 (position -19..0 dB) and register
// 0x15's attenuation fields.
int TxLevelRegisterBits(int sliderPosition); // bits 4-0
int TxLevelSliderPosition(int registerValue);
// ERP label "%d mW ERP (%d dB)" for a slider position and reader type.
QString TxLevelErpText(int sliderPosition, int readerType);

// Bold marking: true when the control's value differs from the last report.
bool ControlDiffersFromReader(const QString& name, const PanelValues& v, const RegisterTable& table,
                              const PanelState& s);
// Controls whose marking is reset when the registers fill the controls.
QStringList RegisterMarkedControls();

// The program's picture of a reader in factory state (the registers are not
// touched). The customer-code list is cleared by the caller with the rest of
// the program state.
void ApplyFactoryControls(PanelValues& v);
