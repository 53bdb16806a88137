// libFuzzer target: reader lines of any shape through the register reply
// handler and the channel list of a reader session, with a grid edit of each
// line's own text in between.
//
// Input: the reader's lines, separated by CR (the seeds are transcripts of
// register and channel-list reads). Every input starts from a fresh session;
// after the end of a channel list the next line starts another list read, as
// when "Get" is pressed again.

#include "FuzzSupport.h"
#include "ReaderSession.h"
#include "RegisterSession.h"
#include "ReplyDispatcher.h"
#include "ScriptedPrompts.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv); // timers of the link and the dispatcher
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptedPrompts prompts;
    ReaderSession session(prompts);
    ReplyDispatcher& dispatcher = session.Dispatcher();
    RegisterTable& registers = session.Registers().table();
    FrequencyRegions& regions = session.Registers().regions();

    for (const QString& line : FuzzReplyLines(data, size)) {
        if (dispatcher.ListReadCount == ReplyDispatcher::kListComplete)
            dispatcher.ListReadCount = 0;
        dispatcher.DispatchReply(line);
        // The same text typed into a value cell: a mark, never a crash.
        const int address = line.isEmpty() ? 0 : line.at(0).unicode() & 0xFF;
        registers.editText(address, line.left(12));
        FUZZ_CHECK(registers.isInvalid(address) || ParseRegisterText(address, registers.text(address)).wellFormed);

        for (const TRegionInfo& r : regions.regions())
            FUZZ_CHECK(r.ChannelCount <= kMaxRegionChannels);
        // The panel shows the current region's channels, item for item.
        const TRegionInfo& current = regions.region(regions.CurrentRegion());
        const QStringList items = regions.frequencyChannelItems();
        FUZZ_CHECK(items.size() == current.ChannelCount);
        for (int i = 0; i < items.size(); ++i)
            FUZZ_CHECK(items[i] == ChannelText(current.Channels[size_t(i)]));
        FUZZ_CHECK(regions.frequencyChannelIndex() < items.size());
    }
    return 0;
}
