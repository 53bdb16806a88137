#include "SimHost.h"

#include "ReaderModel.h"
#include "UTools.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

namespace {

constexpr uint8_t kSom = 0x53;
constexpr uint8_t kPoll = 0x60, kId = 0x61, kCap = 0x62, kComSet = 0x6E, kMfg = 0x80;
constexpr uint8_t kAck = 0x40, kNak = 0x41, kPdId = 0x45, kPdCap = 0x46, kRaw = 0x50, kCom = 0x54, kBusy = 0x79,
                  kMfgRep = 0x90;
constexpr int kMaxPacket = 1024;
// Replies an OSDP reader holds for the polls to come; more are lost.
constexpr int kMaxQueuedReplies = 200;

uint16_t osdpCrc(const QByteArray& bytes)
{
    return Crc16(kCrcInitOsdp, kCrcPolynomial, reinterpret_cast<const uint8_t*>(bytes.constData()),
                 static_cast<int>(bytes.size()));
}

bool rawPayloadCode(int code)
{
    switch (code) {
    case 0x120: case 0x121: case 0x1FA: case 0x1FC: case 0x1FF: case 0x200: case 0x401: case 0x404: return true;
    default: return false;
    }
}

// Bytes a reader might emit on a noisy line: control and 8-bit values, no SOM,
// no CR.
const QByteArray kGarbage = QByteArray::fromHex("0001021B80FFFE0A9C07");

} // namespace

SimHost::SimHost(const SimOptions& options, SimReader& reader, QObject* parent)
    : QObject(parent), m_options(options), m_reader(reader), m_address(options.address), m_tags(options.tags)
{
    if (m_options.tagRate > 0) {
        // A burst of lines per tick keeps high rates within the timer's 1 ms grain.
        const int burst = std::max(1, m_options.tags.burst);
        m_tagTimer.setInterval(std::max(1, static_cast<int>(1000.0 * burst / m_options.tagRate + 0.5)));
        m_tagTimer.setTimerType(Qt::PreciseTimer);
        connect(&m_tagTimer, &QTimer::timeout, this, [this, burst] {
            for (int i = 0; i < burst && m_device; ++i)
                emitTag();
        });
    }
    if (m_options.testIntervalMs > 0) {
        m_testTimer.setInterval(m_options.testIntervalMs);
        connect(&m_testTimer, &QTimer::timeout, this, [this] { control(QStringLiteral("TEST")); });
    }
    // Sweep points at the reader's rate, several per tick above 500 a second.
    const double rate = std::max(0.1, m_reader.sweep.options.rate);
    m_sweepBurst = std::max(1, static_cast<int>(rate / 500));
    m_sweepTimer.setInterval(std::max(1, static_cast<int>(1000.0 * m_sweepBurst / rate + 0.5)));
    m_sweepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sweepTimer, &QTimer::timeout, this, &SimHost::emitSweepPoints);
    connect(&m_rfDebugTimer, &QTimer::timeout, this, [this] {
        if (m_reader.sweep.rfDebugOn())
            streamLines({m_reader.sweep.nextRfDebugLine()});
        else
            m_rfDebugTimer.stop();
    });

    // The loader speaks raw frames on the same line; the reader stays in it
    // across connections (a serial device server keeps the line to the reader).
    m_msp = new Msp430Device(m_options.msp, this);
    connect(m_msp, &Msp430Device::output, this, [this](const QByteArray& bytes) {
        sendRaw(bytes);
        if (m_serial)
            m_serial->flush();
    });
    connect(m_msp, &Msp430Device::loaderModeChanged, this, [this](bool loader) {
        log(loader ? QStringLiteral("loader entered") : QStringLiteral("loader left"));
        if (!loader)
            return;
        // A reader in its loader reports nothing; it runs at 9600 8E1.
        m_tagTimer.stop();
        m_testTimer.stop();
        m_sweepTimer.stop();
        m_rfDebugTimer.stop();
        m_rawQueue.clear();
        if (m_serial) {
            m_serial->flush();
            m_serial->setBaudRate(9600);
            m_serial->setParity(QSerialPort::EvenParity); // a pty cannot; the bytes are the same
            m_serial->clearError();
        }
    });
    connect(m_msp, &Msp430Device::baudRateChanged, this, [this](int baud) {
        if (m_serial && m_msp->inLoader()) {
            m_serial->waitForBytesWritten(100);
            m_serial->setBaudRate(baud);
            m_serial->clearError();
        }
    });
    connect(m_msp, &Msp430Device::applicationStarted, this, &SimHost::onApplicationStarted);
    connect(m_msp, &Msp430Device::dropRequested, this, [this] {
        if (!m_serial) {
            dropAfterQueued(nullptr);
            return;
        }
        // A serial line cannot be dropped from this end: the reader falls
        // silent and says so, and the test takes the device away.
        m_serial->waitForBytesWritten(100);
        m_msp->setDeaf(true);
        std::printf("msp430: drop\n");
        std::fflush(stdout);
    });

    // The long-range model's bootloader speaks frames on the same line.
    m_vexa = new VexaBootloader(m_options.vexa, this);
    connect(m_vexa, &VexaBootloader::output, this, [this](const QByteArray& bytes) {
        writeDevice(bytes); // raw frames, never part of an OSDP reply
        if (m_serial)
            m_serial->flush();
    });
    connect(m_vexa, &VexaBootloader::baudRateChanged, this, [this](int baud) {
        log(QStringLiteral("bootloader at %1 baud").arg(baud));
        if (m_serial) {
            m_serial->waitForBytesWritten(100);
            m_serial->setBaudRate(baud);
            m_serial->clearError();
        }
    });
    connect(m_vexa, &VexaBootloader::dropConnection, this, &SimHost::dropConnection);
    connect(m_vexa, &VexaBootloader::applicationStarted, this, &SimHost::leaveVexaBootloader);
}

void SimHost::takeFirmwareVersionFromFlash()
{
    const int word = m_msp->flashVersionWord();
    if (word >= 0)
        m_reader.identity.firmware = word;
}

void SimHost::onApplicationStarted(int pc)
{
    if (!m_options.dumpPath.isEmpty()) {
        QString error;
        if (!m_msp->writeDump(m_options.dumpPath, &error))
            std::fprintf(stderr, "reader-sim: cannot write %s: %s\n", qPrintable(m_options.dumpPath), qPrintable(error));
    }
    takeFirmwareVersionFromFlash();
    if (m_serial) {
        m_serial->waitForBytesWritten(100);
        m_serial->setBaudRate(m_options.baud);
        m_serial->setParity(QSerialPort::NoParity);
        m_serial->clearError();
    }
    m_line.clear();
    m_packet.clear();
    if (m_device && m_options.tagRate > 0)
        m_tagTimer.start();
    if (m_device && m_options.testIntervalMs > 0)
        m_testTimer.start();
    log(QStringLiteral("application started at %1").arg(pc, 4, 16, QLatin1Char('0')));
    std::printf("msp430: start 0x%04X\n", pc);
    std::fflush(stdout);
}

void SimHost::enterVexaBootloader()
{
    // The long-range model's bootloader reports nothing and starts at 9600.
    log(QStringLiteral("bootloader entered"));
    m_tagTimer.stop();
    m_testTimer.stop();
    m_sweepTimer.stop();
    m_rfDebugTimer.stop();
    m_rawQueue.clear();
    m_line.clear();
    m_packet.clear();
    m_vexa->enter();
    if (m_serial) {
        m_serial->flush();
        m_serial->setBaudRate(9600);
        m_serial->clearError();
    }
}

void SimHost::leaveVexaBootloader(int firmwareVersion)
{
    if (firmwareVersion > 0)
        m_reader.identity.firmware = firmwareVersion;
    if (m_serial) {
        m_serial->waitForBytesWritten(100);
        m_serial->setBaudRate(m_options.baud);
        m_serial->clearError();
    }
    if (m_device && m_options.tagRate > 0)
        m_tagTimer.start();
    if (m_device && m_options.testIntervalMs > 0)
        m_testTimer.start();
    log(QStringLiteral("application started, firmware %1").arg(firmwareVersion, 4, 16, QLatin1Char('0')));
    std::printf("vexa: application %04X\n", firmwareVersion);
    std::fflush(stdout);
}

void SimHost::log(const QString& text) const
{
    if (m_options.verbose) {
        std::fprintf(stderr, "reader-sim: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

bool SimHost::start(QString* error)
{
    switch (m_options.mode) {
    case SimOptions::Mode::TcpServer:
        m_server = new QTcpServer(this);
        if (!m_server->listen(m_options.bind, static_cast<quint16>(m_options.port))) {
            if (error)
                *error = m_server->errorString();
            return false;
        }
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    if (m_device == s)
                        detach();
                    s->deleteLater();
                });
                if (!m_device) {
                    attach(s);
                    continue;
                }
                // One program at a time. The one before may have closed just
                // now with its end not handled yet: decide a moment later.
                QTimer::singleShot(100, s, [this, s] {
                    if (m_device || s->state() != QAbstractSocket::ConnectedState)
                        s->abort();
                    else
                        attach(s);
                });
            }
        });
        return true;
    case SimOptions::Mode::TcpClient:
        m_client = new QTcpSocket(this);
        connect(m_client, &QTcpSocket::connected, this, [this] { attach(m_client); });
        connect(m_client, &QTcpSocket::disconnected, this, [this] {
            detach();
            if (m_options.once)
                emit finished(0);
            else
                QTimer::singleShot(300, this, &SimHost::connectClient);
        });
        connect(m_client, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (m_client->state() == QAbstractSocket::UnconnectedState && !m_device)
                QTimer::singleShot(300, this, &SimHost::connectClient);
        });
        connectClient();
        return true;
    case SimOptions::Mode::Serial:
        m_serial = new QSerialPort(this);
        m_serial->setPortName(m_options.device);
        if (!m_serial->open(QIODevice::ReadWrite)) {
            if (error)
                *error = m_serial->errorString();
            return false;
        }
        m_serial->setBaudRate(m_options.baud);
        m_serial->setDataBits(QSerialPort::Data8);
        m_serial->setParity(QSerialPort::NoParity);
        m_serial->setStopBits(QSerialPort::OneStop);
        m_serial->clearError();
        attach(m_serial);
        return true;
    }
    return false;
}

void SimHost::connectClient()
{
    if (m_client && m_client->state() == QAbstractSocket::UnconnectedState)
        m_client->connectToHost(m_options.host, static_cast<quint16>(m_options.port));
}

quint16 SimHost::listeningPort() const { return m_server ? m_server->serverPort() : 0; }

void SimHost::attach(QIODevice* device)
{
    m_device = device;
    ++m_connectionSerial;
    m_line.clear();
    m_packet.clear();
    m_lastSequence = -1;
    m_lastReply.clear();
    m_readConnection = connect(device, &QIODevice::readyRead, this, [this, device] {
        if (device == m_device)
            onBytes(device->readAll());
    });
    log(QStringLiteral("connected"));
    const bool application = !m_msp->inLoader();
    if (m_options.startLine && !m_options.osdp && application)
        sendLines({QStringLiteral("START")});
    if (m_options.tagRate > 0 && application)
        m_tagTimer.start();
    if (m_options.testIntervalMs > 0 && application)
        m_testTimer.start();
    // A program that was kept waiting may have sent already.
    if (device->bytesAvailable() > 0)
        onBytes(device->readAll());
}

void SimHost::detach()
{
    // Only the reading ends here: a client socket keeps its connect handlers.
    disconnect(m_readConnection);
    m_device = nullptr;
    m_tagTimer.stop();
    m_testTimer.stop();
    m_rawQueue.clear();
    m_replyQueue.clear();
    m_streamDropAfter = -1;
    log(QStringLiteral("disconnected"));
}

void SimHost::dropConnection()
{
    if (!m_device)
        return;
    log(QStringLiteral("dropping the connection"));
    if (auto* s = qobject_cast<QTcpSocket*>(m_device.data())) {
        s->abort(); // emits disconnected: detach and, for a client, reconnect
        if (m_device == s)
            detach();
        if (s == m_client && !m_options.once)
            QTimer::singleShot(300, this, &SimHost::connectClient);
    }
    // A serial line cannot be dropped; the reader just says nothing.
}

void SimHost::sendRaw(const QByteArray& bytes)
{
    // While a packet is answered its reply is collected: the standard device
    // keeps it for a repeat, and a wire fault may spoil what goes out.
    if (m_collect)
        m_collect->append(bytes);
    else
        writeDevice(bytes);
}

void SimHost::writeDevice(const QByteArray& bytes)
{
    if (m_device && !bytes.isEmpty())
        m_device->write(bytes);
}

void SimHost::onBytes(const QByteArray& bytes)
{
    for (char c : bytes) {
        if (m_vexa->active())
            m_vexa->feed(QByteArray(1, c));
        else if (m_msp->inLoader())
            m_msp->feed(QByteArray(1, c));
        else if (m_options.osdp)
            onOsdpByte(static_cast<uint8_t>(c));
        else
            onStandardByte(c);
    }
}

void SimHost::onStandardByte(char c)
{
    if (c == '\r' || c == '\n') {
        if (!m_line.isEmpty()) {
            const QString text = QString::fromLatin1(m_line);
            m_line.clear();
            runCommand(text);
        }
        return;
    }
    if (m_line.size() < 4096)
        m_line.append(c);
}

void SimHost::onOsdpByte(uint8_t b)
{
    if (m_packet.isEmpty() && b != kSom)
        return;
    m_packet.append(static_cast<char>(b));
    if (m_packet.size() < 4)
        return;
    const int length = static_cast<uint8_t>(m_packet[2]) | (static_cast<uint8_t>(m_packet[3]) << 8);
    if (length < 8 || length > kMaxPacket) {
        m_packet.clear();
        return;
    }
    if (m_packet.size() >= length) {
        const QByteArray p = m_packet;
        m_packet.clear();
        onOsdpPacket(p);
    }
}

QByteArray SimHost::packet(uint8_t kind, const QByteArray& data) const
{
    QByteArray p;
    p.append(static_cast<char>(kSom));
    p.append(static_cast<char>(0x80 | (m_address & 0x7F)));
    const int length = 6 + static_cast<int>(data.size()) + 2;
    p.append(static_cast<char>(length & 0xFF));
    p.append(static_cast<char>(length >> 8));
    // The maker's readers answer with sequence 1; a conforming device with the
    // number of the packet it answers.
    p.append(static_cast<char>(m_options.osdpStandard ? (0x04 | (m_replySequence & 0x03)) : 0x05));
    p.append(static_cast<char>(kind));
    p.append(data);
    const uint16_t crc = osdpCrc(p);
    p.append(static_cast<char>(crc & 0xFF));
    p.append(static_cast<char>(crc >> 8));
    return p;
}

QByteArray SimHost::corrupted(QByteArray reply, SimFault::Kind kind) const
{
    if (reply.size() < 8)
        return reply;
    const auto recrc = [](QByteArray& p) {
        const uint16_t crc = osdpCrc(p.left(p.size() - 2));
        p[p.size() - 2] = static_cast<char>(crc & 0xFF);
        p[p.size() - 1] = static_cast<char>(crc >> 8);
    };
    switch (kind) {
    case SimFault::Kind::BadCrc:
        reply[reply.size() - 1] = static_cast<char>(reply[reply.size() - 1] ^ 0x5A);
        break;
    case SimFault::Kind::BadAddress:
        reply[1] = static_cast<char>(0x80 | ((m_address + 1) & 0x7F));
        recrc(reply);
        break;
    case SimFault::Kind::BadSeq:
        reply[4] = static_cast<char>((reply[4] & ~0x03) | ((reply[4] + 1) & 0x03));
        recrc(reply);
        break;
    default:
        break;
    }
    return reply;
}

bool SimHost::checkSequence(int sequence)
{
    m_replySequence = sequence;
    if (sequence == 0) {
        // The control panel starts a session.
        m_lastSequence = -1;
        m_lastReply.clear();
        return true;
    }
    if (sequence == m_lastSequence && !m_lastReply.isEmpty()) {
        log(QStringLiteral("repeat of sequence %1: the last reply again").arg(sequence));
        writeDevice(m_lastReply);
        return false;
    }
    if (m_lastSequence < 0 || sequence != m_lastSequence % 3 + 1) {
        log(QStringLiteral("sequence %1 unexpected: NAK 04").arg(sequence));
        writeDevice(packet(kNak, QByteArray(1, '\x04')));
        return false;
    }
    return true;
}

void SimHost::onOsdpPacket(const QByteArray& p)
{
    const int length = static_cast<int>(p.size());
    const uint16_t crc = osdpCrc(p.left(length - 2));
    const uint16_t got = static_cast<uint8_t>(p[length - 2]) | (static_cast<uint8_t>(p[length - 1]) << 8);
    const int address = static_cast<uint8_t>(p[1]);
    if (address != m_address && address != 0x7F)
        return; // another device's packet
    if (crc != got || length < 8) {
        writeDevice(packet(kNak, QByteArray(1, '\x01')));
        return;
    }
    const uint8_t command = static_cast<uint8_t>(p[5]);
    const QByteArray data = p.mid(6, length - 8);
    if (m_options.osdpStandard && !checkSequence(static_cast<uint8_t>(p[4]) & 0x03))
        return;
    // Faults on the reply packet are keyed by the MFG's command code, else by
    // the OSDP command.
    const int faultCode = command == kMfg && data.size() >= 5
        ? static_cast<uint8_t>(data[3]) * 256 + static_cast<uint8_t>(data[4])
        : command;
    const std::optional<SimFault> wire = m_reader.takeWireFault(faultCode);
    if (wire && wire->kind == SimFault::Kind::Busy) {
        // Not taken: the same packet comes again and is answered then.
        log(QStringLiteral("busy"));
        writeDevice(packet(kBusy, {}));
        return;
    }
    QByteArray reply;
    m_collect = &reply;
    onOsdpCommand(command, data);
    m_collect = nullptr;
    if (m_options.osdpStandard && !reply.isEmpty()) {
        m_lastSequence = m_replySequence;
        m_lastReply = reply;
    }
    if (wire) {
        log(QStringLiteral("reply spoilt (fault %1)").arg(static_cast<int>(wire->kind)));
        reply = corrupted(reply, wire->kind);
    }
    writeDevice(reply);
}

void SimHost::onOsdpCommand(uint8_t command, const QByteArray& data)
{
    switch (command) {
    case kPoll:
        // What a command left to tell comes first, then the tag reports.
        if (!m_replyQueue.isEmpty() || !m_rawQueue.isEmpty()) {
            const auto next = (m_replyQueue.isEmpty() ? m_rawQueue : m_replyQueue).takeFirst();
            if (next.first == kDropMark)
                dropConnection(); // a fault's drop, after the replies before it
            else
                sendRaw(packet(next.first, next.second));
        } else {
            sendRaw(packet(kAck, {}));
        }
        break;
    case kId:
    case kCap:
        if (!m_options.osdpStandard) {
            sendRaw(packet(kNak, QByteArray(1, '\x03')));
        } else if (command == kId) {
            // Vendor code, model, version, serial number (LSB first), firmware major, minor, build.
            QByteArray id = QByteArray::fromHex("000D0A");
            id.append(static_cast<char>(m_reader.identity.type));
            id.append('\x01');
            const quint32 serial = 0x00012345;
            for (int i = 0; i < 4; ++i)
                id.append(static_cast<char>((serial >> (8 * i)) & 0xFF));
            const int fw = m_reader.identity.firmware;
            id.append(static_cast<char>((fw >> 8) & 0x0F));
            id.append(static_cast<char>(((fw >> 4) & 0x0F) * 10 + (fw & 0x0F)));
            id.append('\0');
            sendRaw(packet(kPdId, id));
        } else {
            // Function code, compliance, number: card data as raw bits, CRC,
            // the receive buffer and the largest message (both LSB, MSB).
            QByteArray cap = QByteArray::fromHex("030100" "080100");
            for (const int function : {10, 11}) {
                cap.append(static_cast<char>(function));
                cap.append(static_cast<char>(m_options.osdpBuffer & 0xFF));
                cap.append(static_cast<char>(m_options.osdpBuffer >> 8));
            }
            sendRaw(packet(kPdCap, cap));
        }
        break;
    case kComSet: {
        // The maker's readers take the address alone; the standard has the
        // address and the baud rate, five bytes.
        if (data.isEmpty() || (m_options.osdpStandard && data.size() != 5)) {
            sendRaw(packet(kNak, QByteArray(1, '\x02')));
            break;
        }
        if (auto fault = m_reader.takeFault(kComSet)) {
            if (fault->kind == SimFault::Kind::Nak)
                sendRaw(packet(kNak, QByteArray(1, static_cast<char>(fault->status))));
            break; // any other fault: no answer
        }
        const int newAddress = static_cast<uint8_t>(data[0]) & 0x7F;
        quint32 baud = static_cast<quint32>(m_options.baud);
        if (data.size() == 5) {
            const quint32 asked = static_cast<uint8_t>(data[1]) | (static_cast<uint8_t>(data[2]) << 8)
                | (static_cast<uint8_t>(data[3]) << 16) | (quint32(static_cast<uint8_t>(data[4])) << 24);
            if (SimReader::baudIndex(static_cast<int>(asked)) >= 0)
                baud = asked;
        }
        QByteArray reply(1, static_cast<char>(newAddress));
        for (int i = 0; i < 4; ++i)
            reply.append(static_cast<char>((baud >> (8 * i)) & 0xFF));
        sendRaw(packet(kCom, reply));
        m_address = newAddress;
        log(QStringLiteral("address now %1").arg(m_address));
        if (static_cast<int>(baud) != m_options.baud) {
            m_reader.setLineRate(static_cast<int>(baud));
            m_options.baud = static_cast<int>(baud);
            if (m_serial) {
                QTimer::singleShot(0, this, [this, baud] {
                    if (m_serial) {
                        m_serial->waitForBytesWritten(500);
                        m_serial->setBaudRate(static_cast<qint32>(baud));
                    }
                });
            }
            log(QStringLiteral("baud rate now %1").arg(baud));
        }
        break;
    }
    case kMfg: {
        if (data.size() < 5) {
            sendRaw(packet(kNak, QByteArray(1, '\x02')));
            break;
        }
        const int code = static_cast<uint8_t>(data[3]) * 256 + static_cast<uint8_t>(data[4]);
        const QByteArray payload = data.mid(5);
        QString text = QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
        text += rawPayloadCode(code) ? QString::fromLatin1(payload) : QString::fromLatin1(payload.toHex().toUpper());
        runCommand(text);
        break;
    }
    default:
        sendRaw(packet(kNak, QByteArray(1, '\x03'))); // unknown command
        break;
    }
}

void SimHost::runCommand(const QString& text)
{
    log(QStringLiteral("< %1").arg(text));
    m_currentCode = SimReader::commandCode(text);
    const auto fault = m_reader.takeFault(m_currentCode);
    // The long-range model's application jumps into its bootloader: no answer.
    if (m_currentCode == 0x01FA && IsVexa(m_reader.identity.type) && text.mid(4) == QLatin1String("tVEXA")) {
        enterVexaBootloader();
        return;
    }
    const SimSweep streamsBefore = m_reader.sweep;
    // Memory reads and the loader entry are the microcontroller's own.
    const bool mspCommand = m_currentCode == 0x01FB || m_currentCode == 0x01FA;
    QStringList lines = mspCommand ? m_msp->appCommand(text) : m_reader.handle(text);
    if (mspCommand && lines.isEmpty())
        return; // it jumped into its loader: no answer at all
    // A stream command the reader refused or never took starts or stops nothing.
    if (fault && (m_currentCode == 0x0105 || m_currentCode == 0x0109)
        && (fault->kind == SimFault::Kind::Silent || fault->kind == SimFault::Kind::Fail
            || (fault->kind == SimFault::Kind::Disconnect && fault->lines <= 0) || fault->kind == SimFault::Kind::Nak))
        m_reader.sweep = streamsBefore;
    // Events follow an output message block once the reader has taken it.
    if (m_currentCode == 0x0203 && !lines.isEmpty())
        m_tags.onFormatLine(lines.first());
    answer(lines, fault);
    if (m_currentCode == 0x0105 || m_currentCode == 0x0109)
        updateStreams();
    // A new rate of register 0x8C applies once its reply is on the wire.
    if (const int baud = m_reader.takeBaudSwitch()) {
        m_options.baud = baud;
        const auto switchLine = [this, baud] {
            if (m_serial) {
                m_serial->flush();
                m_serial->waitForBytesWritten(500);
                m_serial->setBaudRate(baud);
            }
        };
        // An OSDP reply still being collected goes out first.
        if (m_collect)
            QTimer::singleShot(0, this, switchLine);
        else
            switchLine();
        log(QStringLiteral("baud rate now %1").arg(baud));
    }
}

void SimHost::answer(const QStringList& lines, const std::optional<SimFault>& fault)
{
    const int code = m_currentCode;
    if (!fault) {
        sendAnswerLines(lines, code);
        return;
    }
    log(QStringLiteral("fault %1 on %2").arg(static_cast<int>(fault->kind)).arg(code, 4, 16, QLatin1Char('0')));
    QStringList out = lines;
    switch (fault->kind) {
    case SimFault::Kind::Silent:
        // Stops answering in the middle: the first lines, then nothing.
        if (fault->lines > 0 && out.size() > 1)
            sendAnswerLines(out.mid(0, std::min<qsizetype>(fault->lines, out.size() - 1)), code);
        return;
    case SimFault::Kind::BadCrc:
    case SimFault::Kind::BadAddress:
    case SimFault::Kind::BadSeq:
    case SimFault::Kind::Busy:
        break; // faults of the reply packet: taken with it (takeWireFault)
    case SimFault::Kind::Disconnect:
        if (fault->lines <= 0) {
            dropConnection();
        } else if (code == 0x0105 || code == 0x0109) {
            // The stream it starts goes out first, up to the drop.
            m_streamDropAfter = fault->lines;
            sendAnswerLines(out, code);
        } else {
            if (out.size() > 1)
                sendAnswerLines(out.mid(0, std::min<qsizetype>(fault->lines, out.size() - 1)), code);
            dropAfterQueued(m_options.osdp ? &m_replyQueue : nullptr);
        }
        return;
    case SimFault::Kind::Late:
        QTimer::singleShot(fault->ms, this, [this, out, code, connection = m_connectionSerial] {
            if (connection != m_connectionSerial || !m_device)
                return; // the connection it answers has ended
            if (m_options.osdp)
                sendReplyPackets(out, code);
            else
                sendLines(out);
        });
        return;
    case SimFault::Kind::Fail:
        if (!out.isEmpty() && out.first() != QLatin1String("DONE"))
            out.first().replace(0, 1, QString::number(fault->status & 0xF, 16).toUpper());
        else // an answer of "DONE" alone: the failure is a reply code of its own
            out.prepend(QStringLiteral("%1%2").arg(fault->status & 0xF, 1, 16).arg(code & 0xFFF, 3, 16, QLatin1Char('0')).toUpper());
        break;
    case SimFault::Kind::Fragment:
        if (m_options.osdp) {
            const QByteArray full = packet(kMfgRep, QByteArray::fromHex("000D0A") + QByteArray::fromHex(out.first().toLatin1()));
            sendRaw(full.left(full.size() / 2));
        } else {
            sendRaw(out.first().toLatin1());
        }
        return;
    case SimFault::Kind::LongLine:
        if (!m_options.osdp)
            sendRaw(QByteArray(300, 'A') + "\r\n");
        break;
    case SimFault::Kind::Garbage:
        sendRaw(kGarbage);
        break;
    case SimFault::Kind::Nak:
        if (m_options.osdp) {
            sendRaw(packet(kNak, QByteArray(1, static_cast<char>(fault->status))));
            return;
        }
        break;
    case SimFault::Kind::ShortMfg:
        if (m_options.osdp) {
            sendRaw(packet(kMfgRep, QByteArray::fromHex("000D0A01"))); // 10 bytes without CRC
            return;
        }
        break;
    case SimFault::Kind::Oversize:
        if (m_options.osdp)
            sendRaw(QByteArray::fromHex("53800002"));
        break;
    }
    if (m_options.osdp)
        sendReplyPackets(out, code);
    else
        sendLines(out);
}

void SimHost::sendAnswerLines(const QStringList& lines, int code)
{
    // Over OSDP the stream commands are acknowledged; their data follows as
    // replies to the polls.
    if (m_options.osdp && (code == 0x0105 || code == 0x0109) && lines == QStringList{QStringLiteral("DONE")})
        sendRaw(packet(kAck, {}));
    else if (m_options.osdp)
        sendReplyPackets(lines, code);
    else
        sendLines(lines);
}

void SimHost::dropAfterQueued(QList<QPair<uint8_t, QByteArray>>* queue)
{
    // OSDP: the drop waits in the queue behind the replies the polls fetch.
    if (queue) {
        queue->append(qMakePair(kDropMark, QByteArray()));
        return;
    }
    // What was written reaches the program before the connection ends.
    if (m_device) {
        if (auto* s = qobject_cast<QTcpSocket*>(m_device.data())) {
            s->flush();
            s->waitForBytesWritten(500);
        } else if (m_serial) {
            m_serial->flush();
            m_serial->waitForBytesWritten(500);
        }
    }
    dropConnection();
}

void SimHost::sendLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        log(QStringLiteral("> %1").arg(line));
        bytes += line.toLatin1() + "\r\n";
    }
    sendRaw(bytes);
}

void SimHost::sendReplyPackets(const QStringList& lines, int commandCode)
{
    // A reader answers a command with one packet; the further lines of a list
    // answer wait for the polls that follow, one a poll.
    QList<QPair<uint8_t, QByteArray>> packets;
    for (const QString& line : lines) {
        if (line == QLatin1String("DONE"))
            continue;
        QByteArray data = QByteArray::fromHex("000D0A");
        const QByteArray decoded = QByteArray::fromHex(line.toLatin1());
        const bool isHex = line.size() >= 4 && line.size() % 2 == 0 && decoded.toHex().toUpper() == line.toUpper().toLatin1();
        if (isHex) {
            data += decoded;
        } else {
            data += QByteArray::fromHex("8000");
            data += line.startsWith(QLatin1String("8000")) ? line.mid(4).toLatin1() : line.toLatin1();
        }
        log(QStringLiteral("> MFGREP %1").arg(line));
        packets.append({kMfgRep, data});
    }
    if (packets.isEmpty()) {
        QByteArray data = QByteArray::fromHex("000D0A");
        data.append(static_cast<char>((commandCode >> 8) & 0xFF));
        data.append(static_cast<char>(commandCode & 0xFF));
        packets.append({kMfgRep, data});
    }
    if (m_options.osdpStandard) {
        // A conforming device acknowledges the command; its answer goes out
        // with the polls that follow. An answer that comes late just queues.
        m_replyQueue += packets;
        if (m_collect)
            sendRaw(packet(kAck, {}));
        return;
    }
    if (m_options.osdpBurst) {
        QByteArray all;
        for (const auto& [kind, data] : packets)
            all += packet(kind, data);
        sendRaw(all);
        return;
    }
    const auto first = packets.takeFirst();
    sendRaw(packet(first.first, first.second));
    m_replyQueue += packets;
}

void SimHost::emitTag(const QString& kind)
{
    if (!m_device || m_msp->inLoader() || m_vexa->active())
        return;
    const QString line = m_tags.nextLine(kind);
    if (!m_options.osdp) {
        sendLines({line});
        return;
    }
    const QByteArray data = QByteArray::fromHex(line.toLatin1());
    QByteArray raw;
    raw.append('\0');  // reader number
    raw.append('\x01'); // format: raw, as read
    const int bits = static_cast<int>(data.size()) * 8;
    raw.append(static_cast<char>(bits & 0xFF));
    raw.append(static_cast<char>(bits >> 8));
    raw += data;
    if (m_rawQueue.size() < 100)
        m_rawQueue.append({kRaw, raw});
}

void SimHost::updateStreams()
{
    // The reader goes on measuring whoever listens; points sent while no
    // program is connected are lost.
    if (m_reader.sweep.sweeping() && !m_sweepTimer.isActive())
        m_sweepTimer.start();
    if (m_reader.sweep.rfDebugOn()) {
        m_rfDebugTimer.setInterval(m_reader.sweep.rfDebugIntervalMs());
        if (!m_rfDebugTimer.isActive())
            m_rfDebugTimer.start();
    }
}

void SimHost::emitSweepPoints()
{
    for (int i = 0; i < m_sweepBurst && m_reader.sweep.sweeping(); ++i)
        streamLines(m_reader.sweep.nextSweepPoint(m_reader.identity.type, m_reader.channelPlans.value(m_reader.region)));
    if (!m_reader.sweep.sweeping())
        m_sweepTimer.stop();
}

void SimHost::streamLines(const QStringList& lines)
{
    if (!m_device || lines.isEmpty() || m_streamDropAfter == 0)
        return;
    QStringList out = lines;
    bool drop = false;
    if (m_streamDropAfter > 0) {
        out = lines.mid(0, m_streamDropAfter);
        m_streamDropAfter -= int(out.size());
        drop = m_streamDropAfter == 0;
    }
    if (!m_options.osdp) {
        sendLines(out);
    } else {
        for (const QString& line : out) {
            if (m_rawQueue.size() >= kMaxQueuedReplies)
                break;
            m_rawQueue.append({kMfgRep, QByteArray::fromHex("000D0A") + QByteArray::fromHex(line.toLatin1())});
        }
    }
    if (drop)
        dropAfterQueued(m_options.osdp ? &m_rawQueue : nullptr);
}

bool SimHost::control(const QString& input)
{
    const QString line = input.trimmed();
    const QString word = line.section(QLatin1Char(' '), 0, 0).toUpper();
    const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
    if (word == QLatin1String("START")) {
        sendLines({QStringLiteral("START")});
    } else if (word == QLatin1String("TEST")) {
        if (!m_options.osdp)
            sendLines({QStringLiteral("TEST")});
    } else if (word == QLatin1String("TAG")) {
        QStringList kinds;
        if (!rest.isEmpty() && !SimTagSource::parseKinds(rest, kinds))
            return false;
        for (const QString& kind : kinds.isEmpty() ? QStringList{QString()} : kinds)
            emitTag(kind);
    } else if (word == QLatin1String("DISCONNECT")) {
        dropConnection();
    } else if (word == QLatin1String("CLEAR")) {
        m_reader.faults.clear();
    } else if (word == QLatin1String("FAULT")) {
        QString error;
        const auto fault = ParseSimFault(rest, &error);
        if (!fault) {
            std::fprintf(stderr, "reader-sim: %s\n", error.toLocal8Bit().constData());
            return false;
        }
        m_reader.faults.append(*fault);
    } else if (word == QLatin1String("STATE")) {
        std::printf("STATE %s\n", m_reader.settingsText().toLatin1().constData());
        std::fflush(stdout);
    } else if (word == QLatin1String("DUMP")) {
        if (m_options.dumpPath.isEmpty() || !m_msp->writeDump(m_options.dumpPath))
            return false;
    } else if (word == QLatin1String("SEND")) {
        // Control characters written as <CR>, <LF>, ... go out as themselves.
        sendRaw(UnescapeControlChars(rest).toLatin1());
    } else {
        return false;
    }
    return true;
}
