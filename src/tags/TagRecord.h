#pragma once
// One tag event as the reader reported it, and the output-message layout that
// tells the parser which fields an event line carries.

#include <QString>
#include <array>
#include <cstdint>

struct TagRecord
{
    static constexpr int kDataCapacity = 49;
    static constexpr int kExtraCapacity = 128;
    static constexpr int kDescriptionMax = 80;

    int32_t SeenCount = 0;
    uint8_t AntennaNumber = 0;
    int32_t Rssi = 0;
    bool HasPc = false;
    std::array<uint8_t, 2> Pc{};
    uint8_t DataLength = 0;
    std::array<uint8_t, kDataCapacity> Data{};
    uint8_t ExtraLength = 0;
    std::array<uint8_t, kExtraCapacity> ExtraData{};
    QString Description;

    bool operator==(const TagRecord&) const = default;
};

// The reader's output-message block (reply 0x203, 13 bytes).
struct OutputMessageFormat
{
    static constexpr int kBlockSize = 13;

    enum Flag : uint8_t {
        NoDataLength = 0x01,
        NoTagStatus = 0x02,
        NoCrLf = 0x04,
        NoPc = 0x08,
        DeisterProtocol = 0x10,
        AntennaNumber = 0x20,
        CustomReadData = 0x40,
        AlignLeft = 0x80,
    };

    uint8_t Flags = 0;
    uint8_t DataLength = 0;
    uint8_t Offset = 0;
    uint8_t PrefixCount = 4;
    std::array<uint8_t, 4> Prefix{'4', '0', '0', '1'};
    uint8_t SuffixCount = 0;
    std::array<uint8_t, 4> Suffix{};

    // Replaces the whole block from reply or monitor-file bytes; missing bytes
    // count as 0 and bytes beyond 13 are ignored.
    static OutputMessageFormat fromBytes(const uint8_t* bytes, int count);
    std::array<uint8_t, kBlockSize> toBytes() const;

    // Counts above 4 are treated as 4: the block holds no more characters.
    QString prefixText() const;
    QString suffixText() const;
    // The prefix and suffix as they reach a reply line (the characters the
    // link drops taken out): what tag events are matched against.
    QString prefixOnTheLine() const;
    QString suffixOnTheLine() const;

    bool operator==(const OutputMessageFormat&) const = default;
};

// What the parser needs to know about the link and the reader.
struct TagEventContext
{
    uint8_t ReaderType = 0;
    bool Osdp = false;
    int RawReaderNumber = 0; // reader number of the last OSDP raw card-data reply
};
