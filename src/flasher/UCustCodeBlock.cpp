#include "UCustCodeBlock.h"

#include "UCustCodes.h"
#include "UIntelHex.h"

namespace {
constexpr uint32_t kCf = 0xFFA0, kDf = 0xFFA4, kGf = 0xFFA8;
}

void WriteCodesIntoImage(QStringList& lines, const TCustCodes& codes)
{
    const uint16_t words[3] = {codes.cf ? CfCodeWord(codes.cf) : uint16_t(0),
                               codes.df ? DfCodeWord(codes.df) : uint16_t(0),
                               codes.gf ? GfCodeWord(codes.gf) : uint16_t(0)};
    const uint32_t at[3] = {kCf, kDf, kGf};
    for (int i = 0; i < 3; ++i) {
        SetHexByte(lines, at[i], uint8_t(words[i] & 0xFF));
        SetHexByte(lines, at[i] + 1, uint8_t(words[i] >> 8));
    }
}

bool ReadCodesFromImage(const QStringList& lines, TCustCodes& codes)
{
    uint16_t words[3];
    const uint32_t at[3] = {kCf, kDf, kGf};
    for (int i = 0; i < 3; ++i) {
        uint8_t lo = 0, hi = 0;
        if (!GetHexByte(lines, at[i], lo) || !GetHexByte(lines, at[i] + 1, hi))
            return false;
        words[i] = uint16_t(lo | hi << 8);
    }
    codes = {CfNumberOfWord(words[0]), DfNumberOfWord(words[1]), GfNumberOfWord(words[2])};
    return true;
}

TCustCodes DecodeReaderCodes(const QString& text)
{
    if (text.size() < 24)
        return {};
    auto word = [&](int byteIndex) {
        const int lo = HexField(text, 2 * byteIndex, 2), hi = HexField(text, 2 * byteIndex + 2, 2);
        return lo < 0 || hi < 0 ? -1 : lo | hi << 8;
    };
    const int w[3] = {word(0), word(4), word(8)};
    if (w[0] < 0 || w[1] < 0 || w[2] < 0)
        return {};
    TCustCodes c{CfNumberOfWord(uint16_t(w[0])), DfNumberOfWord(uint16_t(w[1])), GfNumberOfWord(uint16_t(w[2]))};
    if (c.cf >= 1000)
        c.cf = 0;
    if (c.df > 9999)
        c.df = 0;
    if (c.gf >= 256)
        c.gf = 0;
    return c;
}

std::optional<TCodeEditError> CheckCodeEdits(const QString& cf, const QString& df, const QString& gf,
                                             TCustCodes& codes)
{
    struct Field { const QString& text; int max; const char* name; int* target; };
    const Field fields[3] = {{cf, 999, "CF", &codes.cf}, {df, 9999, "DF", &codes.df}, {gf, 255, "GF", &codes.gf}};
    for (int i = 0; i < 3; ++i) {
        const QString t = fields[i].text.trimmed();
        bool ok = false;
        int v = t.toInt(&ok);
        if (!ok)
            v = 0;
        if (!t.isEmpty() && (v < 1 || v > fields[i].max))
            return TCodeEditError{QStringLiteral("%1-code out of range (%2 - %3)")
                                      .arg(QLatin1String(fields[i].name)).arg(1).arg(fields[i].max),
                                  i};
        *fields[i].target = t.isEmpty() ? 0 : v;
    }
    return std::nullopt;
}
