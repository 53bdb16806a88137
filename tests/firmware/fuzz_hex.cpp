// libFuzzer target: Intel HEX files of any shape through the image reader,
// the record parser, byte look-up and patching, and Borrik's reading and
// writing of the customer-code block; the first line also goes through the
// decoding of a reader's code text and the code edits' range check.
//
// Input: the file's bytes.

#include "FuzzSupport.h"
#include "UCustCodeBlock.h"
#include "UIntelHex.h"

namespace {

QByteArray serialized(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += l.toLatin1() + "\r\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    THexImage image;
    const bool valid = ParseHexImage(image, bytes);
    FUZZ_CHECK(valid == image.valid);

    for (const QString& line : std::as_const(image.lines)) {
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        THexRecord r;
        if (ParseHexRecord(line, &r)) {
            FUZZ_CHECK(r.count >= 0 && r.count <= 255 && r.address >= 0 && r.address <= 0xFFFF && r.type <= 5);
            FUZZ_CHECK(FixHexChecksum(line) == line.toUpper() || line != line.toUpper());
        }
    }

    // Saving writes the lines as they are: reading them back gives the same image.
    THexImage again;
    FUZZ_CHECK(ParseHexImage(again, serialized(image.lines)) == valid);
    FUZZ_CHECK(again.lines == image.lines && again.hasCodeRecord == image.hasCodeRecord);

    // A byte patched in is the byte read back.
    const uint32_t address = size >= 4 ? uint32_t(data[0] | data[1] << 8 | (data[2] & 0x0F) << 16) : 0xFFA0;
    const uint8_t value = size >= 4 ? data[3] : 0x5A;
    QStringList patched = image.lines;
    if (SetHexByte(patched, address, value)) {
        uint8_t read = 0;
        FUZZ_CHECK(GetHexByte(patched, address, read) && read == value);
        THexImage reread;
        FUZZ_CHECK(ParseHexImage(reread, serialized(patched)) == valid);
    } else {
        FUZZ_CHECK(patched == image.lines);
    }

    // Borrik: the codes written into an image are the codes read from it.
    TCustCodes codes;
    if (ReadCodesFromImage(image.lines, codes)) {
        const TCustCodes wanted{int(1 + size % 999), int(1 + size % 9999), int(1 + size % 255)};
        QStringList lines = image.lines;
        WriteCodesIntoImage(lines, wanted);
        TCustCodes read;
        FUZZ_CHECK(ReadCodesFromImage(lines, read) && read == wanted);
    } else {
        FUZZ_CHECK(codes == TCustCodes{});
    }

    // The reader's code text and the three edits of the codes panel.
    const QString first = image.lines.value(0);
    const TCustCodes reader = DecodeReaderCodes(first);
    FUZZ_CHECK(reader.cf >= 0 && reader.cf < 1000 && reader.df >= 0 && reader.df <= 9999 && reader.gf >= 0
               && reader.gf < 256);
    TCustCodes edited;
    const auto error = CheckCodeEdits(image.lines.value(1), image.lines.value(2), image.lines.value(3), edited);
    FUZZ_CHECK(edited.cf >= 0 && edited.cf <= 999 && edited.df >= 0 && edited.df <= 9999 && edited.gf >= 0
               && edited.gf <= 255);
    FUZZ_CHECK(!error || (error->field >= 0 && error->field <= 2));
    return 0;
}
