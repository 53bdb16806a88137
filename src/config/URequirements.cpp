/*
 * Keeps one row of firmware minimums per Feature index and uses it in two ways. SetRequirement
 * copies a row's minimums and name into a prepared TCommandMessage. CheckCommandMessage then
 * checks that message against the reader's identity, showing one error box and focusing a control
 * on failure. FeatureAvailable runs the same firmware comparison without any prompt and without
 * the R2000 check. Reader type kVexa uses the Vexa minimum column; every other type uses the plain
 * one.
 */
#include "URequirements.h"

#include "UTools.h"
#include "UserPrompts.h"

namespace {

// Rows must stay in Feature enum order, since FeatureInfo indexes this array directly. Only the
// Gen2 V2 AES row has a nonzero R2000 minimum.
constexpr FeatureRequirement kFeatures[FeatureCount] = {
    {"TORVE TWOFOLD", 0x229, 0x300, 0},
    {"Gen2 V2 AES", 0x267, 0x319, 0x02070000},
    {"Customer-codes", 0x294, 0x324, 0},
    {"Decode Torve QZ", 0x254, 0x300, 0},
    {"Extra output", 0x213, 0x300, 0},
    {"Output message format", 0x251, 0x300, 0},
    {"Deister protocol", 0x278, kFirmwareNotSupported, 0},
    {"LED control", 0x250, 0x300, 0},
    {"Antenna control", 0x250, 0x300, 0},
    {"Antenna config", kFirmwareNotSupported, 0x300, 0},
    {"tRELL Vexa options", kFirmwareNotSupported, 0x300, 0},
    {"PIC Switches", kFirmwareNotSupported, 0x300, 0},
    {"Wiegand overrule", 0x297, 0x328, 0},
};

// The reader type number that selects the Vexa firmware column and turns on the R2000 check.
constexpr uint8_t kVexa = 3;

} // namespace

const FeatureRequirement* FeatureInfo(int feature)
{
    // Guards the array index: negative values and FeatureCount or higher give nullptr.
    if (feature < 0 || feature >= FeatureCount)
        return nullptr;
    return &kFeatures[feature];
}

void SetRequirement(int feature, TCommandMessage& msg, const QString& focusControl)
{
    msg.FocusControl = focusControl;
    const FeatureRequirement* f = FeatureInfo(feature);
    if (!f) {
        // An unknown index zeroes all three minimums so any firmware passes, and FeatureName keeps
        // whatever it held.
        msg.MinFirmware = msg.MinFirmwareVexa = msg.MinR2000 = 0;
        return;
    }
    msg.MinFirmware = f->minFirmware;
    msg.MinFirmwareVexa = f->minFirmwareVexa;
    msg.MinR2000 = f->minR2000;
    msg.FeatureName = QString::fromLatin1(f->name);
}

bool CheckCommandMessage(const TCommandMessage& msg, const ReaderIdentity& id, UserPrompts& prompts,
                         const std::function<void(const QString&)>& focus)
{
    // Each failure shows its text, hands the message's focus control to `focus` when both are set,
    // and returns false, so every failing path is a single return.
    const auto fail = [&](const QString& text) {
        prompts.error(text);
        if (focus && !msg.FocusControl.isEmpty())
            focus(msg.FocusControl);
        return false;
    };
    if (!msg.Valid)
        return fail(msg.ErrorText);
    // Example: Gen2 V2 AES on a type 3 reader uses 0x319; on type 0, 1 or 2 it uses 0x267.
    const int m = id.ReaderType == kVexa ? msg.MinFirmwareVexa : msg.MinFirmware;
    // Checked before the version comparison so an unsupported feature gets its own message instead
    // of a version demand.
    if (m == kFirmwareNotSupported)
        return fail(QStringLiteral("%1 is not (yet) supported by %2").arg(msg.FeatureName, ReaderTypeName(id.ReaderType)));
    if (id.FirmwareVersion < m)
        return fail(QStringLiteral("%1 requires firmware version %2").arg(msg.FeatureName, VersionText(m)));
    if (id.ReaderType != kVexa)
        return true;
    // Module versions are four unsigned bytes; compare them as such.
    if (uint32_t(id.R2000Version) >= uint32_t(msg.MinR2000))
        return true;
    // Reached only for type 3 readers whose R2000 version is below the message's minimum; a zero
    // minimum always passes above.
    return fail(QStringLiteral("%1 requires R2000 firmware version %2").arg(msg.FeatureName, VersionText(msg.MinR2000)));
}

bool FeatureAvailable(int feature, const ReaderIdentity& id)
{
    const FeatureRequirement* f = FeatureInfo(feature);
    if (!f)
        return false;
    const int m = id.ReaderType == kVexa ? f->minFirmwareVexa : f->minFirmware;
    // Uses the same column choice as CheckCommandMessage.
    return id.FirmwareVersion >= m;
}
