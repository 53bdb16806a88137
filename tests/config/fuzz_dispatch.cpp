// libFuzzer target: reader lines of any shape through the reply dispatcher:
// the lines that steer the link, the reply decoding, the identity replies
// (with the boxes of the menu queries) and, for every line without a
// handler, the tag-event parser and the tag list, as the main window wires
// them.
//
// Input: the reader's lines, separated by CR. Every input starts from a fresh
// dispatcher with both menu queries pending.

#include "FuzzSupport.h"
#include "ReplyDispatcher.h"
#include "ReplyLink.h"
#include "ScriptedPrompts.h"
#include "TagReporter.h"
#include "UTools.h"

#include <QCoreApplication>

namespace {

struct CountingLink : ReplyLink
{
    int completed = 0;
    int restarts = 0;
    int lastCode = -1;
    void CompleteCommand() override { ++completed; }
    void StartStartupTimer() override { ++restarts; }
    void SetLastReplyCode(int code) override { lastCode = code; }
    bool SendCommand(const QString&, int, bool) override { return false; }
    bool IsOpen() const override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv); // the test-mode timer
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptedPrompts prompts;
    ReaderIdentity identity;
    CountingLink link;
    ReplyDispatcher dispatcher(identity, prompts);
    dispatcher.setLink(&link);
    TagReporter tags;
    // The reader's output message format as it leaves the factory: prefix "4001".
    const QByteArray block = QByteArray::fromHex("00000004343030310000000000");
    tags.applyOutputMessageBlock(reinterpret_cast<const uint8_t*>(block.constData()), int(block.size()));
    int tagLines = 0;
    dispatcher.setTagEventHandler([&](const QString& line) {
        ++tagLines;
        tags.ParseTagEvent(line);
    });
    int logged = 0;
    QObject::connect(&dispatcher, &ReplyDispatcher::consoleLog, [&](const QString&, unsigned) { ++logged; });
    dispatcher.VersionQueryPending = true;
    dispatcher.TemperatureQueryPending = true;

    int nonEmpty = 0;
    const QStringList lines = FuzzReplyLines(data, size);
    for (const QString& line : lines) {
        const int completedBefore = link.completed;
        dispatcher.DispatchReply(line);
        nonEmpty += line.isEmpty() ? 0 : 1;
        FUZZ_CHECK(logged == nonEmpty); // every line shows in the console
        if (line == QLatin1String("DONE"))
            FUZZ_CHECK(dispatcher.ListReadCount == ReplyDispatcher::kListComplete
                       && link.completed == completedBefore + 1);
        FUZZ_CHECK(link.lastCode >= -1 && link.lastCode <= 0xFFFF);
        FUZZ_CHECK(tags.list().count() <= TagList::kCapacity);
        (void)StatusReaderTypeText(identity);
        (void)StatusFirmwareText(identity);
        (void)ReaderTypeName(identity.ReaderType);
        (void)CustomerCodeCapacity(identity.ReaderType);
        FUZZ_CHECK(identity.FirmwareVersion >= 0 && identity.FirmwareVersion <= 0xFFFF);
    }
    // A query's box shows once at most.
    FUZZ_CHECK(prompts.shown.size() <= 2);
    FUZZ_CHECK(tagLines <= lines.size());
    return 0;
}
