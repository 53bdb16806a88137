#pragma once
// Which reader firmware can take which Set command. Every prepared Set passes
// CheckCommandMessage before it is sent; the user interface asks
// FeatureAvailable to decide what to offer.

#include "ReaderIdentity.h"

#include <QString>
#include <functional>

class UserPrompts;

// One prepared Set command.
struct TCommandMessage
{
    bool Valid = false;
    QString CommandText;  // empty: nothing to send
    QString ErrorText;    // shown when !Valid
    int MinFirmware = 0;      // reader types other than 3
    int MinFirmwareVexa = 0;  // reader type 3
    int MinR2000 = 0;         // reader type 3
    QString FeatureName;
    QString FocusControl;     // objectName of the control to focus on failure; empty = none

    void clear() { *this = TCommandMessage{}; }
};

enum Feature : int {
    FeatureTorveTwofold = 0,
    FeatureGen2V2Aes = 1,
    FeatureCustomerCodes = 2,
    FeatureDecodeTorveQz = 3,
    FeatureExtraOutput = 4,
    FeatureOutputMessageFormat = 5,
    FeatureDeisterProtocol = 6,
    FeatureLedControl = 7,
    FeatureAntennaControl = 8,
    FeatureAntennaConfig = 9,
    FeatureVexaOptions = 10,
    FeaturePicSwitches = 11,
    FeatureWiegandOverrule = 12,
    FeatureCount = 13
};

struct FeatureRequirement
{
    const char* name;
    int minFirmware;     // types other than 3
    int minFirmwareVexa; // type 3
    int minR2000;        // type 3; 0 = none
};

// The table row of a feature, or nullptr outside 0-12.
const FeatureRequirement* FeatureInfo(int feature);

// Records the feature's minimums and name in the message; an unknown index
// clears the minimums and keeps the name. The focus control is set either way.
void SetRequirement(int feature, TCommandMessage& msg, const QString& focusControl = {});

// True when the message may be sent to the reader `id` describes. Otherwise
// shows one error box and hands the message's focus control to `focus`.
bool CheckCommandMessage(const TCommandMessage& msg, const ReaderIdentity& id, UserPrompts& prompts,
                         const std::function<void(const QString&)>& focus = {});

// Silent firmware test for the current reader type (no R2000 test). An index
// outside the table is never available.
bool FeatureAvailable(int feature, const ReaderIdentity& id);
