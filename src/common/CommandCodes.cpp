#include "CommandCodes.h"

QString CommandName(int code)
{
    switch (code & 0xFFF) {
    case kCmdVersion & 0xFFF: return QStringLiteral("version");
    case kCmdReadData & 0xFFF: return QStringLiteral("read data");
    case kCmdWriteRegister & 0xFFF: return QStringLiteral("write register");
    case kCmdReadRegister & 0xFFF: return QStringLiteral("read register");
    case kCmdRfDebug & 0xFFF: return QStringLiteral("RF debug");
    case kCmdActivateRelay & 0xFFF: return QStringLiteral("activate relay");
    case kCmdSweep & 0xFFF: return QStringLiteral("spectrum sweep");
    case kCmdTemperature & 0xFFF: return QStringLiteral("temperature");
    case kCmdOutputExtra & 0xFFF: return QStringLiteral("extra output");
    case kCmdCustomerCodeWords & 0xFFF: return QStringLiteral("customer-code words");
    case kCmdTorveQz & 0xFFF: return QStringLiteral("QZ decoding");
    case kCmdChannelList & 0xFFF: return QStringLiteral("channel list");
    case kCmdLastCustomerCode & 0xFFF: return QStringLiteral("last customer code");
    case kCmdAesKey & 0xFFF: return QStringLiteral("AES key");
    case kCmdLoaderToken & 0xFFF: return QStringLiteral("loader token");
    case kCmdLoaderMemory & 0xFFF: return QStringLiteral("loader memory");
    case kCmdFactoryReset & 0xFFF: return QStringLiteral("factory reset");
    case kCmdLedControl & 0xFFF: return QStringLiteral("LED control");
    case kCmdAntennaSelect & 0xFFF: return QStringLiteral("antenna select");
    case kCmdOutputMessage & 0xFFF: return QStringLiteral("output message");
    case kCmdCustomerCodeList & 0xFFF: return QStringLiteral("customer-code list");
    case kCmdVexaFlags & 0xFFF: return QStringLiteral("long-range flags");
    case kCmdCorvaneMode & 0xFFF: return QStringLiteral("compatible mode");
    case kCmdDipSwitches & 0xFFF: return QStringLiteral("DIP switches");
    case kCmdAntennaConfig & 0xFFF: return QStringLiteral("antenna configuration");
    case kCmdR2000Mode & 0xFFF: return QStringLiteral("R2000 update mode");
    case kCmdR2000Prepare & 0xFFF: return QStringLiteral("R2000 update preparation");
    case kCmdR2000Chunk & 0xFFF: return QStringLiteral("R2000 image chunk");
    case kCmdR2000End & 0xFFF: return QStringLiteral("R2000 update end");
    default: return {};
    }
}
