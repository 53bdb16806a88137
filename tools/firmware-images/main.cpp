// Writes the long-range model's firmware images and the R2000 module images the
// configuration program carries, into the folder given: our own images, made
// at build time, in the forms the reader's bootloader and module take.
//
//   firmware-images OUTDIR

#include "LongRangeFirmware.h"

#include <QByteArray>
#include <QDir>
#include <QSaveFile>
#include <cstdio>

namespace {

// Deterministic filler standing in for code (no two images alike).
class Filler
{
public:
    explicit Filler(uint32_t seed) : m_state(seed) {}
    uint8_t next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return uint8_t(m_state >> 24);
    }

private:
    uint32_t m_state;
};

bool save(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "firmware-images: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Record line first, then a header line and the code lines of 48 bytes (a
// 4-byte flash address and 44 bytes).
QByteArray tfwImage(int version, uint8_t flavour, int codeLines)
{
    QByteArray text;
    QByteArray record(reinterpret_cast<const char*>(kTfwRecordPrefix.data()), int(kTfwRecordPrefix.size()));
    record.append(char(0x4B)); // fourth unlock byte
    record.append(char(0x00)); // erase the whole application area
    text += "?" + record.toHex().toUpper() + "\r\n";

    const int lines = codeLines + 1;
    QByteArray header(reinterpret_cast<const char*>(kTfwHeaderMagic.data()), int(kTfwHeaderMagic.size()));
    header.append(char(lines >> 8)).append(char(lines & 0xFF));
    header.append(char(version >> 8)).append(char(version & 0xFF));
    header.append(char(flavour));
    header.append(QByteArray(48 - header.size(), char(0xFF)));
    text += "!" + header.toHex().toUpper() + "\r\n";

    Filler filler(0x5EED0000u + flavour);
    for (int i = 0; i < codeLines; ++i) {
        const uint32_t address = 0x00008000u + uint32_t(i) * 44u;
        QByteArray line;
        for (int shift = 24; shift >= 0; shift -= 8)
            line.append(char((address >> shift) & 0xFF));
        for (int k = 0; k < 44; ++k)
            line.append(char(filler.next()));
        text += "!" + line.toHex().toUpper() + "\r\n";
    }
    return text;
}

QByteArray r2000Image(uint32_t version, int size)
{
    QByteArray image;
    image.reserve(size);
    Filler filler(version);
    while (image.size() < size - kR2000TrailerBytes)
        image.append(char(filler.next()));
    for (int k = 0; k < 4; ++k)
        image.append(char((version >> (8 * k)) & 0xFF));
    uint32_t sum = 0;
    for (char b : image)
        sum += uint8_t(b);
    for (int k = 0; k < 4; ++k)
        image.append(char((sum >> (8 * k)) & 0xFF));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: firmware-images OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    constexpr int kCodeLines = 1200; // about 52 KiB of code
    constexpr int kR2000Size = 211968;
    const bool ok = save(out.filePath("FIRMWARE_TVEXANT.tfw"), tfwImage(0x0330, 0, kCodeLines))
        && save(out.filePath("FIRMWARE_TVEXANT_OSDP.tfw"), tfwImage(0x0330, 1, kCodeLines))
        && save(out.filePath("FIRMWARE_R2000_V20700F0"), r2000Image(0x020700F0u, kR2000Size))
        && save(out.filePath("FIRMWARE_R2000_V2060000"), r2000Image(0x02060000u, kR2000Size));
    return ok ? 0 : 1;
}
