#include "SimReader.h"

#include "LongRangeFirmware.h"
#include "ReaderModel.h"

#include <QSaveFile>

namespace {

QString hex2(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }
QString hex4(int v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); }

bool isHexText(const QString& s)
{
    for (QChar c : s)
        if (!isxdigit(c.toLatin1()))
            return false;
    return true;
}

const int kRegisterAddresses[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                  0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                  0x18, 0x19, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
                                  0x8A, 0x8B, 0x8C, 0x8D};

const int kBaudTable[] = {1200, 2400, 9600, 19200, 38400, 57600, 115200};

// What a reader fresh from the factory holds (address, value); the rest is 0.
const QPair<int, int> kFactoryRegisters[] = {
    {0x00, 0x21}, {0x01, 0x02}, {0x02, 0x41}, {0x03, 0x04}, {0x09, 0x11}, {0x13, 0x03},
    {0x15, 0x00000A}, {0x16, 0x0021C6}, {0x80, 0x40}, {0x81, 8657}, {0x83, 0x04}, {0x84, 0x02},
    {0x85, 0x0F}, {0x87, 0x0060}, {0x88, 0x0000}, {0x8A, 0x20}, {0x8B, 0x32}, {0x8C, 0x02}, {0x8D, 0x0A},
};

QList<int> stepped(int first, int step, int count)
{
    QList<int> r;
    for (int i = 0; i < count; ++i)
        r << first + i * step;
    return r;
}

} // namespace

std::optional<SimFault> ParseSimFault(const QString& faultText, QString* error)
{
    static const QMap<QString, SimFault::Kind> kinds{
        {QStringLiteral("silent"), SimFault::Kind::Silent},       {QStringLiteral("late"), SimFault::Kind::Late},
        {QStringLiteral("fail"), SimFault::Kind::Fail},           {QStringLiteral("fragment"), SimFault::Kind::Fragment},
        {QStringLiteral("long"), SimFault::Kind::LongLine},       {QStringLiteral("garbage"), SimFault::Kind::Garbage},
        {QStringLiteral("disconnect"), SimFault::Kind::Disconnect}, {QStringLiteral("nak"), SimFault::Kind::Nak},
        {QStringLiteral("shortmfg"), SimFault::Kind::ShortMfg},   {QStringLiteral("oversize"), SimFault::Kind::Oversize},
        {QStringLiteral("badcrc"), SimFault::Kind::BadCrc},       {QStringLiteral("badaddress"), SimFault::Kind::BadAddress},
        {QStringLiteral("badseq"), SimFault::Kind::BadSeq},       {QStringLiteral("busy"), SimFault::Kind::Busy},
    };
    const QStringList parts = faultText.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto fail = [&](const QString& why) -> std::optional<SimFault> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (parts.isEmpty() || !kinds.contains(parts.first().trimmed().toLower()))
        return fail(QStringLiteral("unknown fault kind in \"%1\"").arg(faultText));
    SimFault f;
    f.kind = kinds.value(parts.first().trimmed().toLower());
    if (f.kind == SimFault::Kind::Nak)
        f.status = 1;
    for (int i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(QLatin1Char('='), 0, 0).trimmed().toLower();
        const QString value = parts[i].section(QLatin1Char('='), 1).trimmed();
        bool ok = false;
        const int n = key == QLatin1String("code") ? value.toInt(&ok, 16) : value.toInt(&ok, 10);
        if (!ok || n < 0)
            return fail(QStringLiteral("bad value in \"%1\"").arg(parts[i]));
        if (key == QLatin1String("code"))
            f.code = n;
        else if (key == QLatin1String("count"))
            f.count = n;
        else if (key == QLatin1String("ms"))
            f.ms = n;
        else if (key == QLatin1String("status"))
            f.status = n;
        else if (key == QLatin1String("lines"))
            f.lines = n;
        else if (key == QLatin1String("after"))
            f.after = n;
        else
            return fail(QStringLiteral("unknown fault option \"%1\"").arg(key));
    }
    return f;
}

SimReader::SimReader()
{
    for (int a : kRegisterAddresses)
        m_registers.insert(a, QByteArray(registerWidth(a), '\0'));
    for (const auto& [address, value] : kFactoryRegisters) {
        QByteArray bytes;
        const int width = registerWidth(address);
        // 24-bit registers travel least significant byte first, 16-bit ones
        // most significant first.
        for (int i = 0; i < width; ++i)
            bytes.append(static_cast<char>(width == 3 ? (value >> (8 * i)) & 0xFF : (value >> (8 * (width - 1 - i))) & 0xFF));
        m_registers[address] = bytes;
    }
    channelPlans = {
        {0, {8657, 8663, 8669, 8675}},             // ETSI countries
        {1, stepped(9025, 5, 50)},                 // FCC countries: the most a plan holds
        {2, stepped(9155, 5, 24)},                 // Brazil
        {3, stepped(9205, 5, 10)},                 // China, Singapore, Thailand
        {4, stepped(9205, 5, 10)},                 // Australia
        {5, {9155, 9165}},                         // Israel
        {7, stepped(9175, 6, 6)},                  // Korea
        {8, stepped(9215, 5, 10)},                 // New Zealand
        {9, {9162, 9174, 9186, 9198}},             // Japan
        {10, stepped(9195, 5, 6)},                 // Malaysia
        {11, stepped(9225, 5, 10)},                // Taiwan
        {12, {9205, 9215, 9225}},                  // Vietnam
        {13, stepped(9185, 5, 3)},                 // Philippines
        {14, {8663, 8669, 8675}},                  // Russia
        {15, {8669}},                              // Russia 1F
        {16, {8657, 8663, 8669, 8675}},            // Marocco
    };
}

int SimReader::baudIndex(int baud)
{
    for (int i = 0; i < int(std::size(kBaudTable)); ++i)
        if (kBaudTable[i] == baud)
            return i;
    return -1;
}

int SimReader::baudForIndex(int index)
{
    return index >= 0 && index < int(std::size(kBaudTable)) ? kBaudTable[index] : -1;
}

void SimReader::setLineRate(int baud)
{
    const int index = baudIndex(baud);
    if (index >= 0)
        m_registers[0x8C] = QByteArray(1, static_cast<char>(index));
}

int SimReader::takeBaudSwitch()
{
    const int baud = m_baudSwitch;
    m_baudSwitch = 0;
    return baud;
}

int SimReader::registerValue(int address) const
{
    const QByteArray bytes = m_registers.value(address);
    int v = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        const int b = static_cast<uint8_t>(bytes[i]);
        v = bytes.size() == 3 ? v | b << (8 * i) : v << 8 | b;
    }
    return v;
}

int SimReader::registerWidth(int address)
{
    switch (address) {
    case 0x12: case 0x14: case 0x15: case 0x16: case 0x17: return 3;
    case 0x81: case 0x82: case 0x87: case 0x88: return 2;
    default: return 1;
    }
}

int SimReader::commandCode(const QString& text)
{
    bool ok = false;
    const int code = text.left(4).toInt(&ok, 16);
    return ok ? code : 0;
}

namespace {
bool isWireFault(SimFault::Kind kind)
{
    return kind == SimFault::Kind::BadCrc || kind == SimFault::Kind::BadAddress || kind == SimFault::Kind::BadSeq
        || kind == SimFault::Kind::Busy;
}
} // namespace

std::optional<SimFault> SimReader::takeFault(int code)
{
    return takeFaultOf(code, false);
}

std::optional<SimFault> SimReader::takeWireFault(int code)
{
    return takeFaultOf(code, true);
}

// The first armed fault of `code` (or of every code) on the reply packet
// (wire) or in the reader's answer; a counted one is used up.
std::optional<SimFault> SimReader::takeFaultOf(int code, bool wire)
{
    for (int i = 0; i < faults.size(); ++i) {
        SimFault& f = faults[i];
        if (f.count == 0 || (f.code >= 0 && f.code != code) || isWireFault(f.kind) != wire)
            continue;
        if (f.after > 0) {
            --f.after; // this one is still answered as it should be
            return std::nullopt;
        }
        const SimFault taken = f;
        if (f.count > 0 && --f.count == 0)
            faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

QStringList SimReader::registerReply(int replyCode, int address) const
{
    QString line = hex4(replyCode) + hex2(address);
    for (char b : m_registers.value(address))
        line += hex2(static_cast<uint8_t>(b));
    return {line};
}

QStringList SimReader::handle(const QString& commandText)
{
    const QString text = commandText.trimmed();
    const int code = commandCode(text);
    const QString payload = text.mid(4);
    QStringList out;
    const QString done = QStringLiteral("DONE");

    if (text.size() < 4 || !isHexText(text.left(4))) {
        out << QStringLiteral("8000?") << done; // not a command: the reader says so in text
        return out;
    }

    switch (code) {
    case 0x0101: {
        QString line = QStringLiteral("0101") + hex4(identity.firmware) + hex2(identity.type);
        for (int shift = 24; shift >= 0; shift -= 8)
            line += hex2(static_cast<int>((identity.r2000 >> shift) & 0xFF));
        out << line;
        break;
    }
    case 0x010A:
        out << QStringLiteral("010A") + hex4(identity.temperatureRaw);
        break;
    case 0x0104: {
        if (payload.size() >= 2) {
            const int address = payload.left(2).toInt(nullptr, 16);
            if (m_registers.contains(address))
                out << registerReply(0x0104, address);
            else
                out << hex4(0x6104) + hex2(address);
        } else {
            for (auto it = m_registers.cbegin(); it != m_registers.cend(); ++it)
                out << registerReply(0x0104, it.key());
        }
        break;
    }
    case 0x0103: {
        const int address = payload.left(2).toInt(nullptr, 16);
        const QString digits = payload.mid(2);
        if (payload.size() < 2 || !m_registers.contains(address) || !isHexText(digits)) {
            out << hex4(0x6103) + hex2(address);
            break;
        }
        QByteArray value = QByteArray::fromHex(digits.toLatin1());
        value = value.left(registerWidth(address));
        while (value.size() < registerWidth(address))
            value.append('\0');
        if (address == 0x8C) {
            // Values beyond the table leave the line as it is.
            const int baud = baudForIndex(static_cast<uint8_t>(value.at(0)));
            if (baud < 0) {
                out << registerReply(0x0103, address);
                break;
            }
            m_baudSwitch = baud;
        }
        m_registers[address] = value;
        if (address == 0x89)
            region = static_cast<uint8_t>(value.at(0));
        out << registerReply(0x0103, address);
        break;
    }
    case 0x0105:
        out << sweep.handleRfDebug(payload);
        break;
    case 0x0109:
        // Accepted at once; the points follow as the reader measures them.
        out << sweep.handleSweep(payload);
        break;
    case 0x010F: {
        // One line per channel of the current region (region, channel
        // number, frequency high byte first), then the end line.
        const QList<int> plan = channelPlans.value(region);
        for (int i = 0; i < plan.size(); ++i)
            out << QStringLiteral("010F") + hex2(region) + hex2(i + 1) + hex4(plan[i]);
        out << QStringLiteral("010F");
        break;
    }
    case 0x037F:
    case 0x038B:
    case 0x038C:
    case 0x038D:
        out << r2000Command(code, payload);
        break;
    case 0x01FF: {
        // Factory defaults. The line rate and the region stay, so that the
        // link and the channel plan survive the reset.
        const SimReader fresh;
        const QByteArray baud = m_registers.value(0x8C), regionValue = m_registers.value(0x89);
        m_registers = fresh.m_registers;
        m_registers[0x8C] = baud;
        m_registers[0x89] = regionValue;
        m_settings.clear();
        config = SimConfig{};
        const bool corvane = panels.corvane; // a switch on the reader, not a setting
        panels = SimPanels{};
        panels.corvane = corvane;
        break;
    }
    default:
        if (const auto lines = config.handle(code, payload, identity.type, m_settings)) {
            out << *lines;
            break;
        }
        if (const auto lines = panels.handle(code, payload, m_settings.value(0x020C))) {
            out << *lines;
            break;
        }
        // Settings: a Set (with payload) is stored and echoed, a Get answers
        // with the last Set. Passwords and keys are write-only: a reader never
        // reports them back.
        if (code == 0x0155) {
            out << QStringLiteral("0155");
            break;
        }
        if (!payload.isEmpty())
            m_settings[code] = code == 0x0102 ? payload.left(22) : payload;
        if (m_settings.contains(code) || payload.isEmpty())
            out << hex4(code) + m_settings.value(code);
        break;
    }
    out << done;
    return out;
}

QString SimReader::settingsText() const
{
    QStringList words;
    for (auto it = m_registers.cbegin(); it != m_registers.cend(); ++it)
        words << QStringLiteral("reg%1=%2").arg(hex2(it.key()), QString::fromLatin1(it.value().toHex().toUpper()));
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it)
        if (it.key() != 0x0155)
            words << QStringLiteral("set%1=%2").arg(hex4(it.key()), it.value().toUpper());
    words << QStringLiteral("antsel=%1").arg(hex2(panels.antennaSelect));
    for (int a = 0; a < 2; ++a)
        words << QStringLiteral("ant%1=%2%3%4")
                     .arg(a)
                     .arg(hex4(panels.antennas[a].powerTenths), hex4(panels.antennas[a].dwellMs),
                          hex4(panels.antennas[a].cycles));
    words << QStringLiteral("dip=%1").arg(hex2(panels.dipSwitches));
    return words.join(QLatin1Char(' '));
}

QStringList SimReader::r2000Command(int code, const QString& payload)
{
    const QString failed = hex4(0x6000 | code);
    if (!IsLongRangeFamily(identity.type))
        return {failed}; // no module to pass anything on to
    switch (code) {
    case 0x037F:
        if (payload == QLatin1String("00")) {
            r2000.updating = true;
            r2000.received.clear();
        } else if (payload == QLatin1String("01")) {
            r2000.updating = false;
        } else {
            return {failed};
        }
        return {hex4(code) + payload};
    case 0x038B:
        return {r2000.updating ? hex4(code) : failed};
    case 0x038C: {
        // The module takes its flash in order, from its base address on.
        bool ok = false;
        const uint address = payload.left(8).toUInt(&ok, 16);
        const QString digits = payload.mid(8);
        if (!r2000.updating || payload.size() < 8 || !ok || digits.isEmpty() || digits.size() > 88
            || digits.size() % 2 != 0 || !isHexText(digits)
            || address != kR2000ModuleBase + uint(r2000.received.size()))
            return {failed + payload.left(8)};
        r2000.received += QByteArray::fromHex(digits.toLatin1());
        return {hex4(code) + payload.left(8)};
    }
    case 0x038D: {
        if (!r2000.updating)
            return {failed};
        if (!r2000.dumpPath.isEmpty()) {
            QSaveFile file(r2000.dumpPath);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(r2000.received);
                file.commit();
            }
        }
        // The module checks the image by its trailer: the sum of the bytes
        // before the check value, then takes the version in front of it.
        const QByteArray& image = r2000.received;
        if (image.size() < kR2000TrailerBytes + 1)
            return {failed};
        const auto le32 = [&](qsizetype at) {
            uint32_t v = 0;
            for (int k = 3; k >= 0; --k)
                v = v << 8 | uint8_t(image.at(at + k));
            return v;
        };
        uint32_t sum = 0;
        for (qsizetype i = 0; i < image.size() - 4; ++i)
            sum += uint8_t(image.at(i));
        if (sum != le32(image.size() - 4))
            return {failed};
        identity.r2000 = le32(image.size() - kR2000TrailerBytes);
        return {hex4(code)};
    }
    default:
        return {failed};
    }
}

QString SimReader::tagEventLine(int serial) const
{
    // EPC: a fixed header with the serial in the last four bytes.
    QString epc = QStringLiteral("E2003412AB00000000");
    epc = epc.left(16) + QStringLiteral("%1").arg(static_cast<uint32_t>(serial), 8, 16, QLatin1Char('0')).toUpper();
    const int epcBytes = epc.size() / 2;
    // status: 5 bytes (antenna 1, RSSI 0x60), length counts the PC.
    return QStringLiteral("4001") + QStringLiteral("0160000000") + hex2(epcBytes + 2) + QStringLiteral("3000") + epc
        + QStringLiteral("00");
}
