// libFuzzer target: reader lines of any shape through the reply dispatcher of
// a reader session, wired as every front-end gets it: the lines that steer
// the link, the reply decoding, the identity replies (with the boxes of the
// menu queries), every handler of the configuration parts and, for a line
// without one, the tag-event parser and the tag list.
//
// Input: the reader's lines, separated by CR. Every input starts from a fresh
// session with both menu queries pending.

#include "FuzzSupport.h"
#include "ReaderIdentity.h"
#include "ReaderSession.h"
#include "ReplyDispatcher.h"
#include "ScriptedPrompts.h"
#include "TagReporter.h"
#include "UTools.h"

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
    const ReaderIdentity& identity = session.Identity();
    int logged = 0;
    QObject::connect(&dispatcher, &ReplyDispatcher::consoleLog, [&](const QString&, unsigned) { ++logged; });
    dispatcher.VersionQueryPending = true;
    dispatcher.TemperatureQueryPending = true;

    int nonEmpty = 0;
    for (const QString& line : FuzzReplyLines(data, size)) {
        dispatcher.DispatchReply(line);
        nonEmpty += line.isEmpty() ? 0 : 1;
        FUZZ_CHECK(logged == nonEmpty); // every line shows in the console
        if (line == QLatin1String("DONE"))
            FUZZ_CHECK(dispatcher.ListReadCount == ReplyDispatcher::kListComplete);
        FUZZ_CHECK(session.Reporter().list().count() <= TagList::kCapacity);
        (void)StatusReaderTypeText(identity);
        (void)StatusFirmwareText(identity);
        (void)ReaderTypeName(identity.ReaderType);
        (void)CustomerCodeCapacity(identity.ReaderType);
        FUZZ_CHECK(identity.FirmwareVersion >= 0 && identity.FirmwareVersion <= 0xFFFF);
    }
    // Each query's box shows once at most; other boxes come from handlers.
    int queryBoxes = 0;
    for (const ScriptedPrompts::Shown& box : prompts.shown)
        queryBoxes += box.text.startsWith(QLatin1String("Firmware version:"))
                          || box.text.startsWith(QLatin1String("Reader temperature:"));
    FUZZ_CHECK(queryBoxes <= 2);
    return 0;
}
