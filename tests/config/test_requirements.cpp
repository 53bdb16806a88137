#include "ScriptedPrompts.h"
#include "URequirements.h"

#include <gtest/gtest.h>

namespace {

ReaderIdentity reader(int type, int firmware, int r2000 = kR2000Default)
{
    ReaderIdentity id;
    id.ReaderType = uint8_t(type);
    id.FirmwareVersion = firmware;
    id.R2000Version = r2000;
    return id;
}

TEST(Requirements, CheckMessagesByReaderAndFeature)
{
    const struct
    {
        ReaderIdentity id;
        int feature;
        const char* message; // nullptr: passes
    } rows[] = {
        {reader(1, 0x254), FeatureDecodeTorveQz, nullptr},
        {reader(1, 0x253), FeatureDecodeTorveQz, "Decode Torve QZ requires firmware version v2.54"},
        {reader(3, 0x319), FeatureDeisterProtocol, "Deister protocol is not (yet) supported by tRELL Vexa"},
        {reader(3, 0x319, 0x02060000), FeatureGen2V2Aes, "Gen2 V2 AES requires R2000 firmware version v2.07.00.00"},
        {reader(3, 0x319, 0x02070000), FeatureGen2V2Aes, nullptr},
        {reader(3, 0x318, 0x02070000), FeatureGen2V2Aes, "Gen2 V2 AES requires firmware version v3.19"},
        {reader(1, 0x300), FeatureGen2V2Aes, nullptr}, // no R2000 test outside type 3
        {reader(1, 0x300), FeatureAntennaConfig, "Antenna config is not (yet) supported by tRELL Sola"},
        {reader(4, 0x300), FeatureAntennaConfig, "Antenna config is not (yet) supported by ZMV7731"},
        {reader(4, 0x300), FeatureExtraOutput, nullptr},
        {reader(3, 0x300), FeatureAntennaConfig, nullptr},
        {reader(1, kFirmwareUnknown), FeatureWiegandOverrule, nullptr},
        {reader(1, kFirmwareUnknown), FeatureVexaOptions, "tRELL Vexa options is not (yet) supported by tRELL Sola"},
        {reader(2, 0), FeatureExtraOutput, "Extra output requires firmware version v2.13"},
        {reader(3, 0x327), FeatureWiegandOverrule, "Wiegand overrule requires firmware version v3.28"},
    };
    for (const auto& r : rows) {
        TCommandMessage msg;
        msg.Valid = true;
        msg.CommandText = QStringLiteral("010D01");
        SetRequirement(r.feature, msg, QStringLiteral("chkFocus"));
        ScriptedPrompts prompts;
        QStringList focused;
        const bool ok = CheckCommandMessage(msg, r.id, prompts, [&](const QString& c) { focused << c; });
        const QString where = QStringLiteral("type %1 fw %2 feature %3").arg(r.id.ReaderType).arg(r.id.FirmwareVersion, 0, 16).arg(r.feature);
        if (!r.message) {
            EXPECT_TRUE(ok) << where.toStdString();
            EXPECT_TRUE(prompts.shown.isEmpty()) << where.toStdString();
            continue;
        }
        EXPECT_FALSE(ok) << where.toStdString();
        ASSERT_EQ(prompts.shown.size(), 1) << where.toStdString();
        EXPECT_EQ(prompts.shown[0].text, QString::fromLatin1(r.message));
        EXPECT_EQ(prompts.shown[0].icon, UserPrompts::Icon::Error);
        EXPECT_EQ(prompts.shown[0].buttons, UserPrompts::Buttons::Ok);
        EXPECT_EQ(focused, QStringList{"chkFocus"});
    }
}

TEST(Requirements, UnknownFirmwarePassesAllButUnsupported)
{
    for (int f = 0; f < FeatureCount; ++f) {
        TCommandMessage msg;
        msg.Valid = true;
        SetRequirement(f, msg);
        ScriptedPrompts prompts;
        const bool unsupported = FeatureInfo(f)->minFirmware == kFirmwareNotSupported;
        EXPECT_EQ(CheckCommandMessage(msg, reader(1, kFirmwareUnknown), prompts), !unsupported) << f;
        EXPECT_EQ(FeatureAvailable(f, reader(1, kFirmwareUnknown)), !unsupported) << f;
    }
}

TEST(Requirements, InvalidMessageShowsItsOwnTextFirst)
{
    TCommandMessage msg;
    SetRequirement(FeatureDeisterProtocol, msg, QStringLiteral("chkOutputMsgDeister"));
    msg.ErrorText = QStringLiteral("Error: bad mask");
    msg.FocusControl = QStringLiteral("EditSelectMask");
    ScriptedPrompts prompts;
    QString focused;
    EXPECT_FALSE(CheckCommandMessage(msg, reader(3, 0x300), prompts, [&](const QString& c) { focused = c; }));
    EXPECT_EQ(prompts.texts(), QStringList{"Error: bad mask"});
    EXPECT_EQ(focused, "EditSelectMask");
}

TEST(Requirements, SetRequirementReplacesAndOutOfRangeClears)
{
    TCommandMessage msg;
    SetRequirement(FeatureTorveTwofold, msg, QStringLiteral("ReadData"));
    SetRequirement(FeatureGen2V2Aes, msg, QStringLiteral("chkAuthKey"));
    EXPECT_EQ(msg.FeatureName, "Gen2 V2 AES");
    EXPECT_EQ(msg.MinFirmware, 0x267);
    EXPECT_EQ(msg.MinFirmwareVexa, 0x319);
    EXPECT_EQ(msg.MinR2000, 0x02070000);
    EXPECT_EQ(msg.FocusControl, "chkAuthKey");

    SetRequirement(13, msg, QStringLiteral("x"));
    EXPECT_EQ(msg.MinFirmware, 0);
    EXPECT_EQ(msg.MinFirmwareVexa, 0);
    EXPECT_EQ(msg.MinR2000, 0);
    EXPECT_EQ(msg.FeatureName, "Gen2 V2 AES");
    EXPECT_EQ(msg.FocusControl, "x");
    // No requirement: a valid message passes even during a firmware update (version 0).
    msg.Valid = true;
    ScriptedPrompts prompts;
    EXPECT_TRUE(CheckCommandMessage(msg, reader(3, 0, 0), prompts));
    msg.clear();
    EXPECT_TRUE(msg.FeatureName.isEmpty());
    EXPECT_FALSE(msg.Valid);
}

TEST(Requirements, FeatureAvailableUsesTheTypesColumn)
{
    EXPECT_FALSE(FeatureAvailable(FeatureCustomerCodes, reader(1, 0x293)));
    EXPECT_TRUE(FeatureAvailable(FeatureCustomerCodes, reader(1, 0x294)));
    EXPECT_FALSE(FeatureAvailable(FeatureCustomerCodes, reader(3, 0x323)));
    EXPECT_TRUE(FeatureAvailable(FeatureCustomerCodes, reader(3, 0x324)));
    EXPECT_TRUE(FeatureAvailable(FeatureWiegandOverrule, reader(4, 0x297)));
    EXPECT_FALSE(FeatureAvailable(FeatureWiegandOverrule, reader(0, 0)));
    EXPECT_FALSE(FeatureAvailable(-1, reader(1, kFirmwareUnknown)));
    EXPECT_FALSE(FeatureAvailable(FeatureCount, reader(1, kFirmwareUnknown)));
}

} // namespace
