#pragma once
// The side-bar panels for tag reading, decoding, relay, LEDs and tag output,
// built with the control and row names the panel values and the rules use.

class CollapsiblePanel;

CollapsiblePanel* BuildReadDataPanel();     // CPanelReadData
CollapsiblePanel* BuildTorveQzPanel();      // CPanelTorveQZ
CollapsiblePanel* BuildRelayPanel();        // CPanelRelay
CollapsiblePanel* BuildLedCtrlPanel();      // CPanelLedCtrl
CollapsiblePanel* BuildOutputPanel();       // CPanelOutput
CollapsiblePanel* BuildOutputExtraPanel();  // CPanelOutputExtra
CollapsiblePanel* BuildOutputMsgPanel();    // CPanelOutputMsg
