#pragma once
// What the panels keep of the reader's last replies besides the control
// values: the blocks a Set resends or the tag parser reads, the QZ flags the
// bold marking compares with, the customer-code editor's last seen code.

#include "UCustCodes.h"

#include <QByteArray>
#include <array>
#include <cstdint>

constexpr int kLedBlockSize = 8;
constexpr int kExtraOutputBlockSize = 9;
constexpr int kOutputMessageBlockSize = 13;

// The output-message block in force before the reader reported one: prefix "4001".
QByteArray DefaultOutputMessageBlock();

struct PanelState
{
    QByteArray led = QByteArray(kLedBlockSize, '\0');
    QByteArray extraOutput = QByteArray(kExtraOutputBlockSize, '\0');
    // Raw 13-byte form; the tag-event parser takes it as its OutputMessageFormat.
    QByteArray outputMessage = DefaultOutputMessageBlock();
    int lastQzFlags = 0;
    bool corvaneMode = false;       // CORVANE compatible mode indicator (0x312)
    CustomerCode lastSeenCode;      // 0x11C, for the customer-code editor
    bool customerCodesChanged = false;
};
