#include "RegisterIO.h"

#include "RegisterTable.h"
#include "ReplyDispatcher.h"
#include "ReaderLink.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// Waits with the event loop running, so replies and timers go on meanwhile.
void waitProcessingEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr int kBaudTable[] = {1200, 2400, 9600, 19200, 38400, 57600, 115200};

} // namespace

int BaudRateForRegister(int value)
{
    if (value < 0 || value >= int(std::size(kBaudTable)))
        return -1;
    return kBaudTable[value];
}

RegisterIO::RegisterIO(ReaderLink& comm, RegisterTable& table, ReplyDispatcher& dispatcher, QObject* parent)
    : QObject(parent)
    , m_comm(comm)
    , m_table(table)
    , m_dispatcher(dispatcher)
{
}

void RegisterIO::install()
{
    auto handler = [this](const Reply& reply) { handleRegisterReply(reply.payload); };
    m_dispatcher.setHandler(0x103, handler);
    m_dispatcher.setHandler(0x104, handler);
}

void RegisterIO::handleRegisterReply(const QByteArray& payload)
{
    if (payload.isEmpty())
        return;
    ++m_repliesSeen;
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.constData());
    if (m_table.applyReply(bytes[0], bytes + 1, int(payload.size()) - 1))
        m_dispatcher.LastRegisterRead = m_table.lastRegisterRead();
}

int RegisterIO::WriteChangedRegisters(bool reReadNow)
{
    int written = 0;
    bool waitBeforeNext = false;
    const bool longRange = m_dispatcher.identity().isVexa();
    for (int address : GridRegisterAddresses()) {
        // The long-range model keeps its chip registers to itself.
        if (longRange && address < 0x80)
            continue;
        const RegisterEntry& e = m_table.entry(address);
        if (!e.modified || e.invalid)
            continue;
        const RegisterText parsed = ParseRegisterText(address, e.text);
        if (!parsed.wellFormed) // an invalid mark should have caught it; never send bad digits
            continue;
        if (waitBeforeNext) {
            waitProcessingEvents(kBaudSwitchWaitMs);
            waitBeforeNext = false;
        }
        const QString digits = e.text.toUpper();
        if (!m_comm.SendCommand(RegisterWriteCommand(address, digits), kRegisterWriteTimeoutMs, true))
            break;
        if (address == kRegisterBaudRate) {
            // Values beyond the table keep the current rate: the reader has
            // no rate for them either.
            const int baud = BaudRateForRegister(parsed.value);
            if (baud > 0)
                m_comm.SetBaudRate(baud);
            waitBeforeNext = true;
        }
        m_table.setWritten(address, parsed.value);
        ++written;
    }
    emit gridRepaintRequested();
    if (written > 0)
        RefreshRegisters(reReadNow);
    return written;
}

bool RegisterIO::RefreshRegisters(bool now)
{
    if (!now) {
        m_table.setReadPending(true);
        return true;
    }
    m_table.setReadPending(false);
    return ReadAllRegisters();
}

bool RegisterIO::ReadAllRegisters()
{
    m_dispatcher.LastRegisterRead = 0;
    m_table.setLastRegisterRead(0);
    if (!m_comm.SendCommand(RegisterReadCommand(), 0, true))
        return false;
    // The watchdog restarts with every register: a reader that hands out one
    // line a poll (OSDP at 9600 baud: about 5 s for the list) gets through, a
    // stalled list still ends 3 s after its last line.
    const auto done = [this] { return m_dispatcher.LastRegisterRead >= kLastRegisterReadDone; };
    for (;;) {
        const int seen = m_repliesSeen;
        const bool progressed
            = m_comm.WaitForListRead(kReadAllWatchdogMs, [&] { return done() || m_repliesSeen != seen; });
        if (done())
            return m_dispatcher.LastRegisterRead == kLastRegisterReadDone;
        if (!progressed || !m_comm.IsOpen())
            return false;
    }
}

bool RegisterIO::btnReadRegsClick()
{
    if (m_readChannelList && !m_readChannelList())
        return false;
    return RefreshRegisters(true);
}

void RegisterIO::registersPageShown()
{
    if (m_table.readPending())
        RefreshRegisters(true);
}
