#pragma once
// The reader's commands by code: what the program sends, named once. A reply
// answers the command of its low 12 bits (the reply kinds of the dispatcher
// use the same names with the status nibble cleared).

#include <QString>

enum CommandCode : int {
    kCmdVersion = 0x0101,            // firmware version, reader type, R2000 version
    kCmdReadData = 0x0102,           // tag data to read, Gen 2 Select, passwords (secret)
    kCmdWriteRegister = 0x0103,
    kCmdReadRegister = 0x0104,       // one register, or the whole list without an address
    kCmdRfDebug = 0x0105,            // RF debug stream on / off, its points
    kCmdActivateRelay = 0x0106,
    kCmdSweep = 0x0109,              // spectrum sweep and its points
    kCmdTemperature = 0x010A,
    kCmdOutputExtra = 0x010B,        // Wiegand / magnetic-stripe output
    kCmdCustomerCodeWords = 0x010C,  // first code word of each kind
    kCmdTorveQz = 0x010D,            // QZ decoding flags (and the code words)
    kCmdChannelList = 0x010F,        // a list read, one line per channel
    kCmdLastCustomerCode = 0x011C,
    kCmdAesKey = 0x0155,             // Gen 2 V2 authentication key (secret)
    kCmdLoaderToken = 0x01FA,        // enters the bootstrap loader (raw token)
    kCmdLoaderMemory = 0x01FB,       // reads the loader password / customer-code block
    kCmdFactoryReset = 0x01FF,
    kCmdLedControl = 0x0201,
    kCmdAntennaSelect = 0x0202,
    kCmdOutputMessage = 0x0203,      // the tag-event line format
    kCmdCustomerCodeList = 0x020C,
    kCmdVexaFlags = 0x0311,          // long-range model only, like the three below
    kCmdCorvaneMode = 0x0312,
    kCmdDipSwitches = 0x0313,
    kCmdAntennaConfig = 0x0314,
    kCmdR2000Mode = 0x037F,          // 00 enters, 01 leaves the module-update mode
    kCmdR2000Prepare = 0x038B,
    kCmdR2000Chunk = 0x038C,         // module address (8 digits) and up to 44 bytes
    kCmdR2000End = 0x038D,
};

// Commands whose payload travels as the characters of the text, not as hex
// pairs (an OSDP packet carries them as they are).
constexpr bool IsRawPayloadCommand(int code)
{
    switch (code) {
    case 0x120: case 0x121: case 0x1FA: case 0x1FC: case 0x1FF: case 0x200: case 0x401: case 0x404:
        return true;
    default:
        return false;
    }
}

// Commands whose payload holds secrets: the console and logs mask it from
// this character of the command text on (-1: nothing secret).
constexpr int SecretPayloadStart(int code)
{
    switch (code) {
    case kCmdReadData: return 26;  // the mask up to here, the access and kill passwords behind
    case kCmdAesKey: return 4;     // the whole key
    default: return -1;
    }
}

// "0104", "010489": the command text of a code and its payload digits.
inline QString CommandText(int code, const QString& payloadDigits = {})
{
    return QStringLiteral("%1").arg(code & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper() + payloadDigits;
}

// A short name for messages and traces; empty for codes the program does not send.
QString CommandName(int code);
