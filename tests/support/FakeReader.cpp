#include "FakeReader.h"

#include "CommPort.h"
#include "PortTransport.h"

#include <QPointer>

namespace {
QString hex(int v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }
} // namespace

// The link's side of the in-memory line.
class FakeReaderTransport : public PortTransport
{
public:
    FakeReaderTransport(CommPort* owner, FakeReader* reader) : PortTransport(owner), m_reader(reader) {}
    ~FakeReaderTransport() override { close(); }

    bool open(QString*) override
    {
        m_open = true;
        // Connected on the next turn, as a TCP client is.
        QTimer::singleShot(0, m_owner, [owner = QPointer<CommPort>(m_owner), this, reader = m_reader] {
            if (!owner || !m_open || m_connected || !reader)
                return;
            m_connected = true;
            reader->attach(this);
            emit owner->WsConnected();
        });
        return true;
    }
    void close() override
    {
        m_open = false;
        m_connected = false;
        if (m_reader)
            m_reader->detach(this);
    }
    bool isOpen() const override { return m_open; }
    bool isConnected() const override { return m_connected; }
    bool write(const QByteArray& bytes) override
    {
        if (!m_connected || !m_reader)
            return false;
        m_reader->onBytes(bytes);
        return true;
    }

    // From the reader: bytes to the program, or the reader going away.
    void deliver(const QByteArray& bytes)
    {
        if (m_connected)
            emit m_owner->BytesReceived(bytes);
    }
    void peerGone()
    {
        if (!m_connected)
            return;
        m_connected = false;
        m_open = false;
        m_reader = nullptr;
        emit m_owner->WsDisconnected();
    }
    void readerDestroyed() { m_reader = nullptr; }

private:
    FakeReader* m_reader;
    bool m_open = false;
    bool m_connected = false;
};

FakeReader::FakeReader()
{
    for (int a = 0; a <= 0x19; ++a)
        registers[a] = 0;
    for (int a = 0x80; a <= 0x8D; ++a)
        registers[a] = 0;
    m_clock.start();
    connect(&m_endless, &QTimer::timeout, this,
            [this] { line(QStringLiteral("010F00") + hex(8657 + m_endlessCount++, 4)); });
}

FakeReader::~FakeReader()
{
    if (m_transport)
        m_transport->readerDestroyed();
}

void FakeReader::plugInto(CommPort& port)
{
    QPointer<FakeReader> self(this);
    port.SetTransportFactory([self](CommPort& owner) -> std::unique_ptr<PortTransport> {
        if (!self)
            return nullptr;
        return std::make_unique<FakeReaderTransport>(&owner, self.data());
    });
}

void FakeReader::attach(FakeReaderTransport* transport)
{
    m_transport = transport;
    m_input.clear();
}

void FakeReader::detach(FakeReaderTransport* transport)
{
    if (m_transport == transport) {
        m_transport = nullptr;
        m_endless.stop();
    }
}

int FakeReader::count(const QString& prefix) const
{
    int n = 0;
    for (const QString& t : received)
        n += t.startsWith(prefix) ? 1 : 0;
    return n;
}

QStringList FakeReader::writes() const
{
    QStringList w;
    for (const QString& t : received)
        if (t.startsWith(QLatin1String("0103")))
            w << t;
    return w;
}

void FakeReader::send(const QByteArray& bytes)
{
    // Later, as from a line: never inside the program's own write.
    QPointer<FakeReader> self(this);
    QTimer::singleShot(0, this, [self, bytes] {
        if (self && self->m_transport)
            self->m_transport->deliver(bytes);
    });
}

void FakeReader::dropConnection()
{
    if (FakeReaderTransport* t = m_transport) {
        m_transport = nullptr;
        m_endless.stop();
        t->peerGone();
    }
}

int FakeReader::registerWidth(int a)
{
    if (a == 0x12 || (a >= 0x14 && a <= 0x17))
        return 24;
    if (a == 0x81 || a == 0x82 || a == 0x87 || a == 0x88)
        return 16;
    return 8;
}

QString FakeReader::registerLine(int code, int a) const
{
    const int v = registers.value(a);
    const QString digits = registerWidth(a) == 24 ? hex(v & 0xFF, 2) + hex((v >> 8) & 0xFF, 2) + hex((v >> 16) & 0xFF, 2)
                                                  : hex(v, registerWidth(a) / 4);
    return hex(code, 4) + hex(a, 2) + digits;
}

void FakeReader::line(const QString& text) { send((text + QLatin1Char('\r')).toLatin1()); }

void FakeReader::reply(int code, const QByteArray& payload)
{
    line(hex(code, 4) + QString::fromLatin1(payload.toHex().toUpper()));
    line(QStringLiteral("DONE"));
}

void FakeReader::onBytes(const QByteArray& bytes)
{
    m_input += bytes;
    qsizetype end;
    while ((end = m_input.indexOf('\n')) >= 0) {
        const QString text = QString::fromLatin1(m_input.left(end)).trimmed();
        m_input.remove(0, end + 1);
        if (!text.isEmpty())
            answer(text);
    }
}

QByteArray FakeReader::codeWords() const
{
    QByteArray words(6, '\0');
    for (const auto& [kind, word] : customerCodes) {
        const int slot = kind < 6 ? 0 : kind < 8 ? 2 : 4;
        words[slot] = char(word >> 8);
        words[slot + 1] = char(word);
    }
    return words;
}

void FakeReader::answer(const QString& text)
{
    received.append(text);
    receivedAtMs.append(m_clock.elapsed());
    if (onCommand)
        onCommand(text);
    const QString code4 = text.left(4);
    if (silent.contains(text) || silent.contains(code4))
        return;
    if (scripted.contains(text)) {
        send(scripted.value(text));
        return;
    }
    const int code = code4.toInt(nullptr, 16);
    const QByteArray payload = QByteArray::fromHex(text.mid(4).toLatin1());
    if (failing.contains(text) || failing.contains(code4)) {
        reply(0x5000 | code, {});
        return;
    }

    switch (code) {
    case 0x0101:
        reply(0x0101, QByteArray::fromHex((hex(firmware, 4) + hex(readerType, 2)).toLatin1()));
        return;
    case 0x0104: {
        if (!payload.isEmpty()) {
            line(registerLine(0x104, uint8_t(payload[0])));
            line(QStringLiteral("DONE"));
            return;
        }
        int sent = 0;
        for (auto it = registers.cbegin(); it != registers.cend(); ++it) {
            if (stallRegisterListAfter >= 0 && sent >= stallRegisterListAfter)
                return;
            line(registerLine(0x104, it.key()));
            ++sent;
        }
        line(QStringLiteral("DONE"));
        return;
    }
    case 0x0103: {
        if (payload.isEmpty())
            break;
        const int a = uint8_t(payload[0]);
        if (a == silentWriteOf)
            return;
        if (a == failWriteOf) {
            line(QStringLiteral("5103") + hex(a, 2));
            line(QStringLiteral("DONE"));
            return;
        }
        const QByteArray d = payload.mid(1);
        int v = 0;
        if (registerWidth(a) == 24 && d.size() == 3)
            v = uint8_t(d[0]) | uint8_t(d[1]) << 8 | uint8_t(d[2]) << 16;
        else
            for (char b : d)
                v = v << 8 | uint8_t(b);
        registers[a] = v;
        line(registerLine(0x103, a));
        line(QStringLiteral("DONE"));
        return;
    }
    case 0x010F: {
        if (endlessChannelList) {
            m_endless.start(100);
            return;
        }
        const int region = registers.value(0x89);
        if (channelListOfOtherRegions)
            line(QStringLiteral("010F96") + hex(9000, 4));
        for (int c : channels.value(region))
            line(QStringLiteral("010F") + hex(region, 2) + hex(c, 4));
        line(QStringLiteral("010F"));
        line(QStringLiteral("DONE"));
        return;
    }
    case 0x0106:
        ++relayActivations;
        reply(0x0106, {});
        return;
    case 0x01FF:
        ++factoryResets;
        line(QStringLiteral("DONE"));
        return;
    case 0x010C:
        reply(0x010C, codeWords());
        return;
    case 0x020C:
        if (payload.isEmpty()) {
            QByteArray list(1, char(customerCodes.size()));
            for (const auto& [kind, word] : customerCodes)
                list += char(kind), list += char(word >> 8), list += char(word);
            reply(0x020C, list);
        } else {
            customerCodes.clear();
            for (int i = 0; i < uint8_t(payload[0]) && 3 * i + 3 < payload.size(); ++i)
                customerCodes.append(
                    {uint8_t(payload[1 + 3 * i]), uint8_t(payload[2 + 3 * i]) << 8 | uint8_t(payload[3 + 3 * i])});
            reply(0x020C, payload);
        }
        return;
    case 0x0155:
        aesKey = payload;
        reply(0x0155, {});
        return;
    case 0x0102:
        if (!payload.isEmpty()) {
            stored[QStringLiteral("0102")] = payload.left(11);
            accessPwd = payload.mid(11, 4);
            killPwd = payload.mid(15, 4);
        }
        if (stored.contains(QStringLiteral("0102")))
            reply(0x0102, stored[QStringLiteral("0102")]); // passwords are never reported
        else
            line(QStringLiteral("DONE"));
        return;
    case 0x010D:
        if (!payload.isEmpty())
            stored[QStringLiteral("010D")] = payload.left(1);
        reply(0x010D, stored.value(QStringLiteral("010D"), QByteArray(1, '\0')) + codeWords());
        return;
    case 0x0314: {
        const QString key = text.left(6);
        if (payload.size() > 1)
            stored[key] = payload;
        reply(0x0314, stored.value(key));
        return;
    }
    default:
        break;
    }
    if (stored.contains(code4)) {
        if (!payload.isEmpty())
            stored[code4] = payload;
        reply(code, stored[code4]);
        return;
    }
    line(QStringLiteral("DONE"));
}
