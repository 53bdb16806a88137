// libFuzzer target: regions files ("tessaro_regions.txt") of any shape, parsed
// from text and loaded from a file on disk, then each region applied to the
// frequency panel and offered by the region dialog.
//
// Input: the file's bytes.

#include "FuzzSupport.h"
#include "Regions.h"
#include "RegisterTable.h"
#include "ReplyDispatcher.h"
#include "ScriptedPrompts.h"
#include "UserMode.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {
QString g_file;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("tessaro_regions.txt"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    RegionTable parsed;
    const int defined = ParseRegionsText(QString::fromLatin1(bytes), parsed);
    FUZZ_CHECK(defined >= 0 && defined <= bytes.count('\n'));

    QFile file(g_file);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    file.close();

    ScriptedPrompts prompts;
    ReaderIdentity identity;
    ReplyDispatcher dispatcher(identity, prompts);
    RegisterTable registers;
    FrequencyRegions regions(registers, dispatcher);
    regions.install();
    FUZZ_CHECK(regions.LoadRegions(g_file));

    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && uchar(c) < 0x80;
    for (int i = 0; i < kRegionSlots; ++i) {
        const TRegionInfo& r = regions.region(i);
        FUZZ_CHECK(r.ChannelCount == 0); // channels come only from the reader
        if (ascii) // then both readings of the bytes agree
            FUZZ_CHECK(r.Name == parsed[size_t(i)].Name && r.HoppingRequired == parsed[size_t(i)].HoppingRequired
                       && r.HardwareGroup == parsed[size_t(i)].HardwareGroup);
    }

    for (int mode : {UserModeBasic, UserModeExpert, UserModeTorve}) {
        regions.setUserMode(mode);
        for (int i : {0, 1, 7, 42, 99, 100, 240, 243, -1}) {
            regions.ApplyRegion(true, i);
            const TRegionInfo& r = regions.region(i);
            const bool named = i >= 0 && i < kRegionSlots && !r.Name.isEmpty();
            FUZZ_CHECK(regions.editRegionItems().size() == 2);
            FUZZ_CHECK(regions.editRegionIndex() == (named ? 0 : 1));
            FUZZ_CHECK(!named || regions.editRegionItems().at(0) == r.Name);
            FUZZ_CHECK(regions.frequencyChannelItems().isEmpty());
            if (mode == UserModeBasic)
                FUZZ_CHECK(!regions.hopEditable());
        }
    }

    for (int group = 1; group <= 3; ++group) {
        for (int i : RegionGroupIndexes(regions.regions(), group)) {
            const TRegionInfo& r = regions.region(i);
            FUZZ_CHECK(r.HardwareGroup == group && !r.Name.isEmpty());
            const QString listName = RegionListName(r.Name);
            FUZZ_CHECK(!listName.isEmpty());
            (void)RegionHint(listName);
        }
    }
    return 0;
}
