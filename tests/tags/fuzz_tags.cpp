// libFuzzer target: reader lines and tag numbers of any shape through the
// tag-event parser, the tag list and the EPC and QZ decoders.
//
// Input: byte 0 picks the output-message flags, byte 1 the partial-output
// length, byte 2 the prefix length (0-4, from the next bytes); the rest is the
// reader's lines, separated by CR (Latin-1). Every input starts from an empty
// tag list; the first stored tag comes again with other last bytes until the
// list is full, so full lists and matches are reached within one input. The same bytes also go straight
// into the decoders as a tag number and custom read data, so the maker's
// formats are reached without a matching line.

#include "TagEvent.h"
#include "TagList.h"
#include "UDecode.h"
#include "UEPC.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    OutputMessageFormat format;
    format.Flags = data[0];
    format.DataLength = data[1];
    format.PrefixCount = data[2] % 5;
    size_t pos = 3;
    for (int i = 0; i < format.PrefixCount && pos < size; ++i)
        format.Prefix[size_t(i)] = data[pos++];
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + pos), qsizetype(size - pos));

    TagList list;
    TagEventContext context;
    context.ReaderType = data[0] & 3;
    for (const QString& line : text.split(QLatin1Char('\r'))) {
        TagRecord record;
        if (!ParseTagEvent(line, format, context, record))
            continue;
        if (record.DataLength > TagRecord::kDataCapacity || record.ExtraLength > TagRecord::kExtraCapacity)
            std::abort();
        if (record.DataLength == 0)
            continue;
        list.AddTagToList(record);
        // The first tag fills the list past its capacity with numbers of its kind.
        for (int k = 1; k <= TagList::kCapacity + 10 && list.count() == k; ++k) {
            TagRecord other = record;
            other.Data[record.DataLength - 1] ^= uint8_t(k);
            list.AddTagToList(other);
        }
        if (list.count() > TagList::kCapacity)
            std::abort();
    }
    for (int i = 0; i < list.count(); ++i)
        if (list.at(i).Description.size() > TagRecord::kDescriptionMax)
            std::abort();

    // Decoders on the raw bytes, with the maker's header in front.
    TagRecord raw;
    const size_t n = size - 3;
    raw.DataLength = uint8_t(std::min<size_t>(n, TagRecord::kDataCapacity));
    std::memcpy(raw.Data.data(), data + 3, raw.DataLength);
    raw.Data[0] = (data[0] & 1) ? 0x4F : 0x4E;
    raw.ExtraLength = uint8_t(std::min<size_t>(n, TagRecord::kExtraCapacity));
    std::memcpy(raw.ExtraData.data(), data + 3, raw.ExtraLength);
    (void)DecodeTagText(raw);

    QString code, number;
    (void)DecodeQzData(data, int(std::min<size_t>(size, 4096)), code, number);
    return 0;
}
