#pragma once
// Replies of the panel commands: each fills the panel values (and the kept
// blocks) from a reply payload, the bytes after the reply code. The monitor
// file reuses the same functions for its entries. Each returns false, changing
// nothing, when the payload is shorter than it needs.

#include "PanelState.h"
#include "PanelValues.h"

class CustomerCodeList;

bool ApplyReadDataReply(const QByteArray& p, PanelValues& v);                     // 0x102, n >= 11
bool ApplyTorveQzReply(const QByteArray& p, PanelValues& v, PanelState& s,
                       CustomerCodeList& codes, uint8_t readerType);             // 0x10D, n >= 1
bool ApplyCustomerCodeWordsReply(const QByteArray& p, CustomerCodeList& codes,
                                 uint8_t readerType);                            // 0x10C, n >= 1
bool ApplyCustomerCodeListReply(const QByteArray& p, CustomerCodeList& codes,
                                uint8_t readerType);                             // 0x20C, n >= 1
bool ApplyLastSeenCodeReply(const QByteArray& p, PanelState& s);                 // 0x11C, n >= 3
bool ApplyLedReply(const QByteArray& p, PanelValues& v, PanelState& s);          // 0x201, n >= 1
bool ApplyExtraOutputReply(const QByteArray& p, PanelValues& v, PanelState& s);  // 0x10B, n >= 1
bool ApplyOutputMessageReply(const QByteArray& p, PanelValues& v, PanelState& s); // 0x203, n >= 1
bool ApplyVexaFlagsReply(const QByteArray& p, PanelValues& v);                   // 0x311, n >= 1
bool ApplyCorvaneReply(const QByteArray& p, PanelState& s);                      // 0x312, n >= 1
bool ApplyDipSwitchReply(const QByteArray& p, PanelValues& v);                   // 0x313, n >= 1
bool ApplyAntennaSelectReply(const QByteArray& p, PanelValues& v);               // 0x202, n >= 1
bool ApplyAntennaConfigReply(const QByteArray& p, PanelValues& v);               // 0x314, n >= 7

// Text of the Select mask edit for a reported mask: the 32-bit mask shifted
// down to its length, with one hex digit per started nibble.
QString SelectMaskText(uint32_t mask, int maskLength);
