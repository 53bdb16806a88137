#pragma once
// The side-bar panels for the radio: read range (RSSI threshold and output
// power), the long-range model's antennas, and the Gen2 link parameters of the
// transceiver, built with the control and row names the panel values and the
// rules use.

class CollapsiblePanel;
class PanelSetup;
class UserPrompts;

CollapsiblePanel* BuildReadRangePanel();   // CPanelReadRange
CollapsiblePanel* BuildAntennaPanel();     // CPanelAntenna
CollapsiblePanel* BuildTransceiverPanel(); // CPanelTransceiver

// Docks the three panels into the side bar and wires their buttons, the
// slider handlers, the RSSI threshold edit's validation and the CORVANE
// indicator's information box.
void DockRadioPanels(PanelSetup& setup, UserPrompts& prompts);
