#include "BootFrame.h"

#include "UTools.h"

std::optional<uint8_t> BootLengthCode(int length)
{
    if (length < 0 || length > 55 || (length & 0x08))
        return std::nullopt;
    return uint8_t((length & 0x07) | ((length & 0x30) >> 1));
}

int BootLengthFromCode(uint8_t code) { return (code & 0x07) | ((code & 0x18) << 1); }

bool BootFrameCanCarry(int length) { return length <= kBootFrameMaxData && BootLengthCode(length).has_value(); }

QByteArray BuildBootFrame(int command, const QByteArray& data)
{
    if (command < 0 || command > 31 || !BootFrameCanCarry(int(data.size())))
        return {};
    uint8_t buffer[kBootFrameMaxData + 4];
    uint8_t length = 0;
    buffer[length++] = uint8_t(0xA0 + command);
    buffer[length++] = *BootLengthCode(int(data.size()));
    for (char b : data)
        buffer[length++] = uint8_t(b);
    AppendCrc16(kCrcInitFrame, kCrcPolynomial, buffer, length);
    return QByteArray(reinterpret_cast<const char*>(buffer), length);
}

bool BootReplyGood(const QByteArray& frame)
{
    if (frame.size() < 4 || frame.size() > 255)
        return false;
    const uint8_t status = uint8_t(frame.at(1)) & 0xE0;
    return (status == 0x40 || status == 0x60)
        && CheckCrc16(kCrcInitFrame, kCrcPolynomial, reinterpret_cast<const uint8_t*>(frame.constData()),
                      uint8_t(frame.size()));
}

std::optional<QByteArray> BootFrameReceiver::feed(uint8_t byte)
{
    if (m_count < int(sizeof m_buffer))
        m_buffer[m_count] = byte;
    if (m_count > 0 || (byte & 0xE0) == 0xA0)
        ++m_count;
    if (m_count > 3 && m_count >= BootLengthFromCode(m_buffer[1]) + 4) {
        QByteArray frame(reinterpret_cast<const char*>(m_buffer), qMin(m_count, int(sizeof m_buffer)));
        m_count = 0;
        return frame;
    }
    return std::nullopt;
}
