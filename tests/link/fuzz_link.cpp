// libFuzzer target: whatever a reader or a typist sends through the link's
// framing. Every input takes each path:
//   - as received bytes through the OSDP packet assembler and the reply parser,
//     and through the STANDARD line assembler of a fresh link;
//   - as a command text (Latin-1) packed into an osdp_MFG packet.
// Aborts when a packet or line breaks the bounds the link promises.

#include "OsdpFraming.h"
#include "TFormComm.h"
#include "UTools.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

namespace {

void checkReceived(const uint8_t* data, size_t size)
{
    osdp::PacketAssembler assembler;
    for (size_t i = 0; i < size; ++i) {
        if (!assembler.feed(data[i]))
            continue;
        const QByteArray packet = assembler.packet();
        assembler.clear();
        const int length = static_cast<uint8_t>(packet[2]) | (static_cast<uint8_t>(packet[3]) << 8);
        if (packet.size() > osdp::kReceiveCapacity || packet.size() < 6 || length > osdp::kReceiveCapacity)
            std::abort();
        const osdp::Reply reply = osdp::ParseOsdpReply(packet);
        if (reply.replyCode > 0xFFFF)
            std::abort();
    }

    TFormComm comm;
    QStringList lines;
    comm.SetReplyDispatcher([&lines](const QString& line) { lines << line; });
    comm.CP1TriggerAvail(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (const QString& line : lines) {
        if (line.isEmpty() || line.size() > 256)
            std::abort();
        for (QChar c : line)
            if (c.unicode() < 0x20 || c.unicode() > 0x7F)
                std::abort();
    }
}

void checkCommand(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    osdp::BuildError error = osdp::BuildError::None;
    const QByteArray p = osdp::BuildOsdpCommand(text, osdp::CommandCode(text), data[0 % size] & 0x7F, &error);
    if (error != osdp::BuildError::None) {
        if (!p.isEmpty())
            std::abort();
        return;
    }
    if (p.size() > osdp::kSendCapacity || p.size() < 13)
        std::abort();
    const int length = static_cast<uint8_t>(p[2]) | (static_cast<uint8_t>(p[3]) << 8);
    const uint16_t crc = Crc16(kCrcInitOsdp, kCrcPolynomial, reinterpret_cast<const uint8_t*>(p.constData()),
                               static_cast<int>(p.size()) - 2);
    if (length != p.size() || static_cast<uint8_t>(p[p.size() - 2]) != (crc & 0xFF)
        || static_cast<uint8_t>(p[p.size() - 1]) != (crc >> 8))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The line assembler's idle timer needs an application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    checkCommand(data, size);
    checkReceived(data, size);
    return 0;
}
