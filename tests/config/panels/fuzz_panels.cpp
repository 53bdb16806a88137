// libFuzzer target: reader lines of any shape through the side bar's reply
// handlers of a reader session, through its dispatcher (panel values, kept
// blocks, customer codes, register fields). After the lines every
// Set builder and the panel rules run over what the replies left.
//
// Input: the reader's lines, separated by CR (the seeds are transcripts of
// the panels' Get commands). Every input starts from a fresh session.

#include "FuzzSupport.h"
#include "PanelRules.h"
#include "PanelSession.h"
#include "ReaderIdentity.h"
#include "ReaderSession.h"
#include "ReplyDispatcher.h"
#include "ScriptedPrompts.h"
#include "SetCommands.h"

#include <QCoreApplication>

namespace {

// What goes to the reader is a command text: four hex digits of code and hex
// digit pairs of payload.
bool commandText(const QString& text)
{
    if (text.size() < 4 || text.size() % 2 != 0)
        return false;
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}

const int kSetCodes[] = {0x0102, 0x0155, 0x010D, 0x020C, 0x010B, 0x0203, 0x0201,
                         0x0202, 0x0311, 0x0313, kSetAntennaConfig0, kSetAntennaConfig1};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptedPrompts prompts;
    ReaderSession session(prompts);
    ReplyDispatcher& dispatcher = session.Dispatcher();
    const ReaderIdentity& identity = session.Identity();
    PanelSession& panels = session.Panels();

    for (const QString& line : FuzzReplyLines(data, size)) {
        dispatcher.DispatchReply(line);
        FUZZ_CHECK(panels.customerCodes().count() >= 0
                   && panels.customerCodes().count() <= CustomerCodeList::kMaxEntries);
        (void)panels.customerCodes().text();
    }

    for (int code : kSetCodes) {
        const TCommandMessage msg = panels.controller().BuildSetCommand(code);
        FUZZ_CHECK(!msg.Valid || msg.CommandText.isEmpty() || commandText(msg.CommandText));
    }
    PanelRuleInputs in;
    in.connected = true;
    in.readerType = identity.ReaderType;
    in.firmware = identity.FirmwareVersion;
    for (int mode : {UserModeBasic, UserModeTorve}) {
        in.userMode = mode;
        for (const QString& panel : CollapsiblePanels())
            in.expanded.insert(panel);
        (void)ApplyPanelRules(in, panels.values(), panels.state(), panels.customerCodes());
    }
    (void)WiegandInfoText(panels.values());
    (void)MagstripeBin2BcdText(panels.values());
    return 0;
}
