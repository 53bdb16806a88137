#include "MonitorFile.h"

#include "BackupFile.h"
#include "PanelController.h"
#include "PanelReplies.h"
#include "ReaderIdentity.h"
#include "ReaderLink.h"
#include "RegisterIO.h"
#include "RegisterTable.h"
#include "SetCommands.h"
#include "UCustCodes.h"
#include "UTools.h"
#include "UserPrompts.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr uint8_t kImageMagic = 0x75;
constexpr uint8_t kImageVersion = 0x01;
constexpr int kRecordBytes = 16;
const QByteArray kNameRecordText = QByteArrayLiteral("TRELL");

QString hex2(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }
QString shownName(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

// One's complement of the low byte of the sum of count, address and data.
uint8_t recordChecksum(const QByteArray& bytes)
{
    unsigned sum = 0;
    for (char b : bytes)
        sum += uint8_t(b);
    return uint8_t(~sum & 0xFF);
}

QString recordLine(char type, const QByteArray& body)
{
    return QStringLiteral("S") + QLatin1Char(type) + QString::fromLatin1(body.toHex().toUpper())
        + hex2(recordChecksum(body));
}

// Lines of the file; a line break at the very end does not start another line.
QStringList fileLines(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t.isEmpty() ? QStringList{} : t.split(QLatin1Char('\n'));
}

int bigEndian16(const QByteArray& b, int at) { return uint8_t(b[at]) << 8 | uint8_t(b[at + 1]); }

QByteArray registerEntryData(int address, int value)
{
    QByteArray data(1, char(address));
    switch (RegisterWidthBits(address)) {
    case 24: // least significant byte first, as the register commands carry them
        data.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF)).append(char((value >> 16) & 0xFF));
        break;
    case 16: // both bytes, most significant first: the low byte alone would
             // lose the frequency registers
        data.append(char((value >> 8) & 0xFF)).append(char(value & 0xFF));
        break;
    default:
        data.append(char(value & 0xFF));
        break;
    }
    return data;
}

} // namespace

QString MonitorProjectTitle(const QString& text)
{
    return text.trimmed().left(kMonitorTitleMax).trimmed();
}

// ---- image ------------------------------------------------------------------------------------

MonitorImage BuildMonitorImage(const SetCommandContext& ctx, const RegisterTable& table, bool osdp,
                               const MonitorRecord& record)
{
    MonitorImage result;
    QByteArray image(kMonitorHeaderSize, '\0');
    image[0] = char(kImageMagic);
    image[1] = char(kImageVersion);
    auto entry = [&image](uint8_t tag, const QByteArray& data) {
        image.append(char(tag)).append(char(data.size() & 0xFF)).append(data);
    };
    QString refused;
    auto payload = [&](int code) {
        const TCommandMessage msg = BuildSetCommand(code, ctx);
        if (!msg.Valid && refused.isEmpty())
            refused = msg.ErrorText;
        return HexTextToBytes(msg.CommandText.mid(4));
    };

    entry(MonitorTag::Title, record.projectTitle.left(kMonitorTitleMax).toLatin1());
    entry(MonitorTag::Date, record.date.left(kMonitorDateMax).toLatin1());
    entry(MonitorTag::Format, record.formatText.left(kMonitorFormatMax).toLatin1());
    entry(MonitorTag::ReadData, payload(0x0102));
    if (const QByteArray key = payload(0x0155); key.size() == 16)
        entry(MonitorTag::AuthKey, key);
    if (!osdp)
        entry(MonitorTag::ExtraOutput, payload(0x010B));
    entry(MonitorTag::TorveQz, payload(0x010D));
    entry(MonitorTag::CustomerCodes, payload(0x020C));
    entry(MonitorTag::Led, payload(0x0201));
    entry(MonitorTag::AntennaSelect, payload(0x0202));
    entry(MonitorTag::OutputMessage, payload(0x0203));
    if (ctx.identity.isVexa()) {
        entry(MonitorTag::VexaFlags, payload(0x0311));
        entry(MonitorTag::DipSwitches, payload(0x0313));
        entry(MonitorTag::AntennaConfig, payload(kSetAntennaConfig0));
        entry(MonitorTag::AntennaConfig, payload(kSetAntennaConfig1));
    }
    for (int address : BackupRegisterAddresses(ctx.identity.ReaderType))
        if (!table.isInvalid(address))
            entry(MonitorTag::Register, registerEntryData(address, table.value(address)));
    entry(MonitorTag::End, {});

    if (!refused.isEmpty()) {
        result.error = refused;
        return result;
    }
    if (image.size() > kMonitorImageMax) {
        result.error = QStringLiteral("The configuration needs %1 bytes; an ORvis file holds %2. "
                                      "A shorter project title or fewer customer codes make it fit.")
                           .arg(image.size())
                           .arg(kMonitorImageMax);
        return result;
    }
    image[2] = char((image.size() >> 8) & 0xFF);
    image[3] = char(image.size() & 0xFF);
    const uint16_t crc = Crc16(kCrcInitXmodem, kCrcPolynomial,
                               reinterpret_cast<const uint8_t*>(image.constData()) + kMonitorHeaderSize,
                               int(image.size()) - kMonitorHeaderSize);
    image[6] = char(crc >> 8);
    image[7] = char(crc & 0xFF);
    result.bytes = image;
    return result;
}

QList<MonitorEntry> MonitorImageEntries(const QByteArray& image, int length)
{
    QList<MonitorEntry> entries;
    length = std::min<int>(length, int(image.size()));
    int at = kMonitorHeaderSize;
    while (at + 1 < length) {
        const uint8_t tag = uint8_t(image[at]);
        const int size = uint8_t(image[at + 1]);
        const int behind = at + 2 + size;
        if (tag == MonitorTag::End || behind >= length)
            break;
        entries.append({tag, image.mid(at + 2, size), at});
        at = behind;
    }
    return entries;
}

bool MonitorEntryAccepted(uint8_t tag, const QByteArray& data)
{
    const int n = int(data.size());
    if (n == 0)
        return false;
    switch (tag) {
    case MonitorTag::ReadData: return n > 10;
    case MonitorTag::Register: return n >= 2;
    case MonitorTag::AntennaSelect: return uint8_t(data[0]) <= 2;
    case MonitorTag::AntennaConfig: return n >= 7 && uint8_t(data[0]) <= 1;
    case MonitorTag::CustomerCodes:
    case MonitorTag::TorveQz:
    case MonitorTag::Led:
    case MonitorTag::OutputMessage:
    case MonitorTag::VexaFlags:
    case MonitorTag::DipSwitches: return true;
    case MonitorTag::Title: return n <= kMonitorTitleMax;
    case MonitorTag::Date: return n <= kMonitorDateMax;
    case MonitorTag::Format: return n <= kMonitorFormatMax;
    default: return false; // the key and the extra output are written, not read back
    }
}

bool ApplyMonitorEntry(uint8_t tag, const QByteArray& data, MonitorTarget& t)
{
    if (!MonitorEntryAccepted(tag, data))
        return false;
    switch (tag) {
    case MonitorTag::ReadData: ApplyReadDataReply(data, t.values); break;
    case MonitorTag::Register:
        t.table.applyReply(uint8_t(data[0]), reinterpret_cast<const uint8_t*>(data.constData()) + 1,
                           int(data.size()) - 1);
        break;
    case MonitorTag::CustomerCodes: {
        const int count = uint8_t(data[0]);
        if (data.size() - 1 == 3 * count) {
            // Taken from a file, not read from the reader: the list stays unknown.
            t.codes.empty();
            for (int i = 0; i < count; ++i)
                t.codes.add(uint8_t(data[1 + 3 * i]), uint16_t(bigEndian16(data, 2 + 3 * i)), t.readerType);
        }
        break;
    }
    case MonitorTag::TorveQz: ApplyTorveQzReply(data.left(1), t.values, t.state, t.codes, t.readerType); break;
    case MonitorTag::Led: ApplyLedReply(data, t.values, t.state); break;
    case MonitorTag::AntennaSelect: ApplyAntennaSelectReply(data, t.values); break;
    case MonitorTag::OutputMessage:
        ApplyOutputMessageReply(data.left(kOutputMessageBlockSize).leftJustified(kOutputMessageBlockSize, '\0'),
                                t.values, t.state);
        break;
    case MonitorTag::VexaFlags: ApplyVexaFlagsReply(data, t.values); break;
    case MonitorTag::DipSwitches: ApplyDipSwitchReply(data, t.values); break;
    case MonitorTag::AntennaConfig: ApplyAntennaConfigReply(data, t.values); break;
    case MonitorTag::Title: t.record.projectTitle = QString::fromLatin1(data); break;
    case MonitorTag::Date: t.record.date = QString::fromLatin1(data); break;
    case MonitorTag::Format: t.record.formatText = QString::fromLatin1(data); break;
    default: return false;
    }
    return true;
}

// ---- S-records -----------------------------------------------------------------------------

QString MonitorNameRecord()
{
    return recordLine('0', QByteArray::fromHex("080000") + kNameRecordText);
}

QStringList WriteMonitorRecords(const QByteArray& image)
{
    QStringList lines{MonitorNameRecord()};
    for (int at = 0; at < image.size(); at += kRecordBytes) {
        const QByteArray data = image.mid(at, kRecordBytes);
        QByteArray body;
        body.append(char(data.size() + 3)).append(char((at >> 8) & 0xFF)).append(char(at & 0xFF)).append(data);
        lines << recordLine('1', body);
    }
    lines << recordLine('9', QByteArray::fromHex("030000"));
    return lines;
}

SRecord ParseMonitorRecord(const QString& line)
{
    SRecord r;
    auto fail = [&r](const QString& why) {
        r.ok = false;
        r.error = why;
        return r;
    };
    if (line.isEmpty() || line[0] != QLatin1Char('S'))
        return fail(QStringLiteral("not an S-record"));
    if (line.size() < 6 || line.size() % 2 != 0)
        return fail(QStringLiteral("not an S-record (length %1)").arg(line.size()));
    QByteArray body;
    for (int i = 2; i + 2 < line.size(); i += 2) {
        const int hi = HexDigitValue(line[i]), lo = HexDigitValue(line[i + 1]);
        if (hi < 0 || lo < 0)
            return fail(QStringLiteral("\"%1\" is not hexadecimal").arg(line.mid(i, 2)));
        body.append(char(hi << 4 | lo));
    }
    if (line.right(2) != hex2(recordChecksum(body)))
        return fail(QStringLiteral("checksum %1 does not match %2").arg(line.right(2), hex2(recordChecksum(body))));
    r.type = HexDigitValue(line[1]);
    switch (r.type) {
    case 0:
        if (line != MonitorNameRecord())
            return fail(QStringLiteral("not the name record of a configuration file"));
        break;
    case 1:
    case 2:
    case 3: {
        const int count = uint8_t(body[0]);
        if (line.size() != count * 2 + 4)
            return fail(QStringLiteral("the record says %1 bytes but holds %2").arg(count).arg((line.size() - 4) / 2));
        const int addressBytes = r.type + 1;
        const int dataCount = count - addressBytes - 1;
        if (dataCount < 0)
            return fail(QStringLiteral("the record is too short for its address"));
        quint64 address = 0;
        for (int i = 0; i < addressBytes; ++i)
            address = address << 8 | uint8_t(body[1 + i]);
        if (address + quint64(dataCount) > 0xFFFFFFFFull)
            return fail(QStringLiteral("the record runs past the 32-bit address range"));
        r.address = quint32(address);
        r.data = body.mid(1 + addressBytes, dataCount);
        break;
    }
    case 7:
    case 8:
    case 9: break;
    default: return fail(QStringLiteral("record type S%1 is not taken").arg(line[1]));
    }
    r.ok = true;
    return r;
}

// ---- flows -----------------------------------------------------------------------------------

MonitorFile::MonitorFile(const ConfigFileParts& parts)
    : m_parts(parts)
{
}

bool MonitorFile::SaveMonitorFile(const QString& fileName, const QString& projectTitle)
{
    auto failed = [&](const QString& why) {
        m_parts.prompts.error(QStringLiteral("Error: failed to save file\n\n%1").arg(why));
        return false;
    };
    const QString title = MonitorProjectTitle(projectTitle);
    if (title.isEmpty())
        return failed(QStringLiteral("A project title is needed."));
    m_record.projectTitle = title;
    m_record.date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    m_record.formatText = QString::fromLatin1(kMonitorFormatText);

    m_parts.table.ControlsToRegister(-1);
    const SetCommandContext ctx{m_parts.values, m_parts.state, m_parts.identity, m_parts.codes};
    const MonitorImage image = BuildMonitorImage(ctx, m_parts.table, m_parts.link.IsOsdp(), m_record);
    if (image.bytes.isEmpty())
        return failed(image.error);

    const QByteArray text = WriteMonitorRecords(image.bytes).join(QLatin1String("\r\n")).toLatin1() + "\r\n";
    if (QFileInfo(fileName).isDir())
        return failed(QStringLiteral("%1 is a folder").arg(shownName(fileName)));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return failed(QStringLiteral("%1: %2").arg(shownName(fileName), file.errorString()));
    // A typed key or password goes into the file as the monitor needs it:
    // then only its owner may read it.
    bool carriesSecret = false;
    for (const MonitorEntry& e : MonitorImageEntries(image.bytes, int(image.bytes.size())))
        carriesSecret |= e.tag == MonitorTag::AuthKey || (e.tag == MonitorTag::ReadData && e.data.size() > 11);
    if (carriesSecret)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text) != text.size() || !file.commit())
        return failed(QStringLiteral("%1: %2").arg(shownName(fileName), file.errorString()));
    m_parts.prompts.information(QStringLiteral("ORvis configuration file saved \"%1\"").arg(shownName(fileName)));
    return true;
}

MonitorFileContent ReadMonitorFileContent(const QByteArray& bytes, const QString& file)
{
    MonitorFileContent content;
    auto invalid = [&](const QString& why) {
        content.error = why;
        content.accepted.clear();
        return content;
    };

    // The whole file is checked before the panels change.
    QByteArray image(kMonitorImageMax, '\0');
    int imageEnd = 0;
    const QStringList lines = fileLines(QString::fromLatin1(bytes));
    for (int i = 0; i < lines.size(); ++i) {
        const SRecord r = ParseMonitorRecord(lines[i]);
        if (!r.ok)
            return invalid(QStringLiteral("%1, line %2: %3").arg(file, QString::number(i + 1), r.error));
        if (r.type < 1 || r.type > 3 || r.address >= kMonitorImageMax - 1)
            continue; // records beyond the image are not part of it
        if (r.address + quint32(r.data.size()) > quint32(kMonitorImageMax))
            return invalid(QStringLiteral("%1, line %2: the record runs past the %3-byte image")
                               .arg(file, QString::number(i + 1), QString::number(kMonitorImageMax)));
        image.replace(int(r.address), int(r.data.size()), r.data);
        imageEnd = std::max(imageEnd, int(r.address) + int(r.data.size()));
    }
    if (uint8_t(image[0]) != kImageMagic)
        return invalid(QStringLiteral("%1: no configuration image").arg(file));
    const int length = bigEndian16(image, 2);
    if (length > kMonitorImageMax || length < kMonitorHeaderSize)
        return invalid(QStringLiteral("%1: image length %2 (%3 to %4 bytes)")
                           .arg(file, QString::number(length), QString::number(kMonitorHeaderSize),
                                QString::number(kMonitorImageMax)));
    if (imageEnd < length)
        return invalid(QStringLiteral("%1: the file ends after %2 of the image's %3 bytes")
                           .arg(file, QString::number(imageEnd), QString::number(length)));
    const uint16_t crc = Crc16(kCrcInitXmodem, kCrcPolynomial,
                               reinterpret_cast<const uint8_t*>(image.constData()) + kMonitorHeaderSize,
                               length - kMonitorHeaderSize);
    if (crc != bigEndian16(image, 6))
        return invalid(QStringLiteral("%1: CRC error (stored %2, computed %3)")
                           .arg(file, QStringLiteral("%1").arg(bigEndian16(image, 6), 4, 16, QLatin1Char('0')),
                                QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0'))));
    content.image = image;
    content.length = length;
    for (const MonitorEntry& e : MonitorImageEntries(image, length))
        if (MonitorEntryAccepted(e.tag, e.data))
            content.accepted.append(e);
    if (content.accepted.isEmpty())
        return invalid(QStringLiteral("%1: no configuration entry").arg(file));
    return content;
}

MonitorFile::OpenResult MonitorFile::OpenMonitorFile(const QString& fileName)
{
    OpenResult result;
    const QString file = shownName(fileName);
    QFile in(fileName);
    if (QFileInfo(fileName).isDir() || !in.open(QIODevice::ReadOnly)) {
        m_parts.prompts.error(QStringLiteral("Error: failed to open file\n\n%1: %2")
                                  .arg(file, QFileInfo(fileName).isDir() ? QStringLiteral("it is a folder")
                                                                         : in.errorString()));
        return result;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        m_parts.prompts.error(QStringLiteral("Error: failed to open file\n\n%1: %2").arg(file, in.errorString()));
        return result;
    }
    const MonitorFileContent content = ReadMonitorFileContent(bytes, file);
    if (!content.error.isEmpty()) {
        m_parts.prompts.error(QStringLiteral("Error: invalid file\n\n%1").arg(content.error));
        return result;
    }
    const QList<MonitorEntry>& accepted = content.accepted;

    m_parts.controller.ResetControls(); // also empties the codes and the record
    MonitorTarget target{m_parts.values, m_parts.state, m_parts.codes, m_parts.table, m_record,
                         m_parts.identity.ReaderType};
    for (const MonitorEntry& e : accepted) {
        const int address = uint8_t(e.data[0]);
        const int before = m_parts.table.value(address);
        ApplyMonitorEntry(e.tag, e.data, target);
        result.tags.append(e.tag);
        if (e.tag == MonitorTag::Register)
            result.registers.append({address, before});
    }
    result.ok = true;
    m_parts.prompts.information(QStringLiteral("ORvis configuration file opened\n\nProject: \t%1\nDate:    \t%2")
                                    .arg(m_record.projectTitle, m_record.date));
    return result;
}

bool MonitorFile::WriteOpenedFile(const OpenResult& opened)
{
    if (!opened.ok)
        return false;
    const int skippedBefore = m_parts.prompts.skippedFailures();
    PanelController& panels = m_parts.controller;
    const bool longRange = m_parts.identity.isVexa();
    auto carries = [&opened](uint8_t tag) { return opened.tags.contains(tag); };
    auto set = [&](uint8_t tag, int code) { return !carries(tag) || panels.SetSequence(code); };

    bool ok = set(MonitorTag::ReadData, 0x0102) && (!longRange || set(MonitorTag::DipSwitches, 0x0313));
    if (ok) {
        // The list goes out after the flags but is built before: the reader
        // answers the flags with its old code words, and that reply empties it.
        const TCommandMessage codes = panels.BuildSetCommand(0x020C);
        ok = set(MonitorTag::TorveQz, 0x010D)
            && (!carries(MonitorTag::CustomerCodes)
                || (CheckCommandMessage(codes, m_parts.identity, m_parts.prompts) && m_parts.link.SendCommand(
                        codes.CommandText, kPanelCommandTimeoutMs, true)));
    }
    ok = ok && set(MonitorTag::Led, 0x0201) && set(MonitorTag::AntennaSelect, 0x0202)
        && set(MonitorTag::OutputMessage, 0x0203);
    if (ok && longRange)
        ok = set(MonitorTag::AntennaConfig, kSetAntennaConfig0) && set(MonitorTag::AntennaConfig, kSetAntennaConfig1)
            && set(MonitorTag::VexaFlags, 0x0311);
    if (!ok)
        return false;

    QList<int> changed;
    for (const auto& [address, before] : opened.registers) {
        const RegisterEntry& e = m_parts.table.entry(address);
        if (IsGridRegister(address) && e.value != before && !changed.contains(address)) {
            m_parts.table.setModifiedValue(address, e.value);
            changed << address;
        }
    }
    m_parts.registers.WriteChangedRegisters(false);
    for (int address : changed)
        if (m_parts.table.isModified(address) && !(longRange && address < 0x80))
            return false;
    return m_parts.prompts.skippedFailures() == skippedBefore;
}
