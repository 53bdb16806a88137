#include "TagEvent.h"
#include "ReaderModel.h"

#include "UTools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

QString blockText(uint8_t count, const std::array<uint8_t, 4>& chars)
{
    QString text;
    const int n = std::min<int>(count, 4);
    for (int i = 0; i < n; ++i)
        text += QChar(chars[size_t(i)]);
    return text;
}

} // namespace

OutputMessageFormat OutputMessageFormat::fromBytes(const uint8_t* bytes, int count)
{
    uint8_t b[kBlockSize] = {};
    if (bytes != nullptr && count > 0)
        std::memcpy(b, bytes, size_t(std::min(count, kBlockSize)));
    OutputMessageFormat f;
    f.Flags = b[0];
    f.DataLength = b[1];
    f.Offset = b[2];
    f.PrefixCount = b[3];
    std::copy(b + 4, b + 8, f.Prefix.begin());
    f.SuffixCount = b[8];
    std::copy(b + 9, b + 13, f.Suffix.begin());
    return f;
}

std::array<uint8_t, OutputMessageFormat::kBlockSize> OutputMessageFormat::toBytes() const
{
    std::array<uint8_t, kBlockSize> b{};
    b[0] = Flags;
    b[1] = DataLength;
    b[2] = Offset;
    b[3] = PrefixCount;
    std::copy(Prefix.begin(), Prefix.end(), b.begin() + 4);
    b[8] = SuffixCount;
    std::copy(Suffix.begin(), Suffix.end(), b.begin() + 9);
    return b;
}

QString OutputMessageFormat::prefixText() const
{
    return blockText(PrefixCount, Prefix);
}

QString OutputMessageFormat::suffixText() const
{
    return blockText(SuffixCount, Suffix);
}

namespace {
// What of a prefix or suffix reaches a reply line: the link keeps the bytes
// 0x20-0x7F of a line and ends it at CR, so control characters (<STX>, <ETX>,
// <CR>, ...) and bytes above 0x7F never arrive.
QString onTheLine(const QString& text)
{
    QString kept;
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7F)
            kept += c;
    return kept;
}
} // namespace

QString OutputMessageFormat::prefixOnTheLine() const { return onTheLine(prefixText()); }

QString OutputMessageFormat::suffixOnTheLine() const { return onTheLine(suffixText()); }

int32_t ConvertRssi(uint8_t status, uint8_t readerType)
{
    if (IsLongRangeFamily(readerType))
        return status;
    const int i = (status >> 4) * 2;
    const int q = (status & 0x0F) * 2;
    const int d = std::abs(i - q);
    const int correction = d < 2 ? 3 : d < 4 ? 2 : d < 10 ? 1 : 0;
    return std::max(i, q) + correction - 3;
}

bool ParseTagEvent(const QString& line, const OutputMessageFormat& format, const TagEventContext& context,
                   TagRecord& record)
{
    record = TagRecord{};
    QStringView text(line);

    const QString prefix = format.prefixOnTheLine();
    if (!prefix.isEmpty()) {
        if (!text.startsWith(prefix))
            return false;
        text = text.mid(prefix.size());
    }
    const QString suffix = format.suffixOnTheLine();
    if (!suffix.isEmpty()) {
        // the first occurrence must be the one that ends the line
        const qsizetype at = text.indexOf(suffix);
        if (at < 0 || at + suffix.size() != text.size())
            return false;
        text.chop(suffix.size());
    }

    uint8_t buffer[kReplyBufferSize] = {};
    int n = 0;
    if (!DecodeReplyBytes(text.toString(), buffer, n))
        n = 0;
    n = std::clamp(n, 0, 255);
    int pos = 0;
    auto take = [&]() {
        --n;
        return buffer[pos++];
    };

    if ((format.Flags & OutputMessageFormat::AntennaNumber) && n >= 1)
        record.AntennaNumber = take() & 0x0F;

    if (!(format.Flags & OutputMessageFormat::NoTagStatus) && n >= 5) {
        uint8_t s[5];
        for (uint8_t& b : s)
            b = take();
        if (s[0] & 0x80) {
            record.AntennaNumber = s[1] >> 6;
            record.Rssi = s[3] * 256 + s[4];
        } else {
            record.AntennaNumber = s[0] >> 4;
            record.Rssi = ConvertRssi(s[2], context.ReaderType);
        }
    }

    if (context.Osdp)
        record.AntennaNumber = uint8_t(context.RawReaderNumber);

    int dataLength = n;
    bool lengthByte = false;
    if (!(format.Flags & OutputMessageFormat::NoDataLength) && n >= 1) {
        dataLength = take();
        dataLength = std::min(dataLength, n);
        lengthByte = true;
    }

    if (format.DataLength == 0 && !(format.Flags & OutputMessageFormat::NoPc) && n >= 2) {
        record.Pc[0] = take();
        record.Pc[1] = take();
        record.HasPc = true;
        // The length counts the PC. A length of 0 or 1 leaves no room for it:
        // such an event carries no number, and what follows is not trusted.
        if (lengthByte && dataLength < 2)
            return true;
        dataLength -= 2;
    }

    // Numbers longer than the record holds are cut; the cursor still moves
    // past all of them so the custom read data is found where it is.
    if (dataLength > 0) {
        const int kept = std::min(dataLength, TagRecord::kDataCapacity);
        std::memcpy(record.Data.data(), buffer + pos, size_t(kept));
        record.DataLength = uint8_t(kept);
        pos += dataLength;
        n -= dataLength;
    }

    if (n >= 1) {
        // An extra length beyond the bytes left (or the record) is cut.
        const int extra = std::min({int(take()), n, TagRecord::kExtraCapacity});
        record.ExtraLength = uint8_t(extra);
        std::memcpy(record.ExtraData.data(), buffer + pos, size_t(extra));
    }
    return true;
}

void SetShortStatus(TagEventFields& fields, uint8_t antenna, uint8_t rssiByte)
{
    fields.Status[0] = uint8_t((antenna & 0x07) << 4);
    fields.Status[1] = 0;
    fields.Status[2] = rssiByte;
    fields.Status[3] = 0;
    fields.Status[4] = 0;
}

void SetLongRangeStatus(TagEventFields& fields, uint8_t antenna, uint16_t rssi)
{
    fields.Status[0] = 0x80;
    fields.Status[1] = uint8_t((antenna & 0x03) << 6);
    fields.Status[2] = 0;
    fields.Status[3] = uint8_t(rssi >> 8);
    fields.Status[4] = uint8_t(rssi & 0xFF);
}

QString BuildTagEventLine(const OutputMessageFormat& format, const TagEventFields& fields)
{
    QByteArray bytes;
    if (format.Flags & OutputMessageFormat::AntennaNumber)
        bytes.append(char(fields.Antenna));
    if (!(format.Flags & OutputMessageFormat::NoTagStatus))
        bytes.append(reinterpret_cast<const char*>(fields.Status), 5);
    const QByteArray data = fields.Data.left(255);
    const bool withPc = format.DataLength == 0 && !(format.Flags & OutputMessageFormat::NoPc);
    if (!(format.Flags & OutputMessageFormat::NoDataLength))
        bytes.append(char(std::min<qsizetype>(data.size() + (withPc ? 2 : 0), 255)));
    if (withPc)
        bytes.append(reinterpret_cast<const char*>(fields.Pc), 2);
    bytes.append(data);
    // Without a length byte everything after the PC is the number, so there
    // is no place for custom read data.
    if (!(format.Flags & OutputMessageFormat::NoDataLength)) {
        const QByteArray extra = fields.Extra.left(255);
        bytes.append(char(extra.size()));
        bytes.append(extra);
    }
    return format.prefixText() + BytesToHexText(bytes, false) + format.suffixText();
}
