// libFuzzer target: regions files and reader lines of any shape through the
// regions-file parser, the register reply handler and the channel list.
//
// Input: byte 0 even: the rest is a regions file (Latin-1). Byte 0 odd: the
// rest is reader lines separated by CR, dispatched as the link would, with a
// grid edit of the bytes' own text in between.

#include "RegisterIO.h"
#include "RegisterTable.h"
#include "Regions.h"
#include "ReplyDispatcher.h"
#include "UserPrompts.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct SilentPrompts : UserPrompts
{
    Answer ask(const QString&, Buttons, Icon, const QString&) override { return Answer::Ok; }
    int selectFromList(const QString&, const QString&, const QStringList&, int) override { return -1; }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override { return {}; }
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkRegions(const RegionTable& t)
{
    for (const TRegionInfo& r : t)
        check(r.ChannelCount <= kMaxRegionChannels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if ((data[0] & 1) == 0) {
        RegionTable table;
        check(ParseRegionsText(text, table) >= 0);
        checkRegions(table);
        return 0;
    }

    static ReaderIdentity identity;
    static SilentPrompts prompts;
    static ReplyDispatcher dispatcher(identity, prompts);
    static RegisterTable registers;
    static FrequencyRegions regions(registers, dispatcher);
    static bool installed = [] {
        regions.install();
        dispatcher.setHandler(0x103, [](const Reply& r) {
            if (!r.payload.isEmpty())
                registers.applyReply(uint8_t(r.payload[0]), reinterpret_cast<const uint8_t*>(r.payload.constData()) + 1,
                                     int(r.payload.size()) - 1);
        });
        dispatcher.setHandler(0x104, [](const Reply& r) {
            if (!r.payload.isEmpty())
                registers.applyReply(uint8_t(r.payload[0]), reinterpret_cast<const uint8_t*>(r.payload.constData()) + 1,
                                     int(r.payload.size()) - 1);
        });
        return true;
    }();
    (void)installed;
    dispatcher.ListReadCount = data[0] >> 1;
    for (const QString& line : text.split(QLatin1Char('\r'))) {
        dispatcher.DispatchReply(line);
        // The same text typed into a value cell: a mark, never a crash.
        const int address = line.isEmpty() ? 0 : line.at(0).unicode() & 0xFF;
        registers.editText(address, line.left(12));
        check(registers.isInvalid(address) || ParseRegisterText(address, registers.text(address)).wellFormed);
    }
    checkRegions(regions.regions());
    check(regions.frequencyChannelItems().size() <= kMaxRegionChannels);
    return 0;
}
