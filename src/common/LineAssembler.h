#pragma once
// Reply lines of the text protocol from a byte stream: the bytes 0x20-0x7F up
// to a CR, at most 256 of them kept (the rest of a longer line is dropped);
// LF, other control bytes and bytes above 0x7F are dropped, and a CR with
// nothing before it ends nothing. The link and the loader session's text mode
// read lines this one way.

#include <QString>
#include <cstdint>

class LineAssembler
{
public:
    static constexpr int kCapacity = 256;

    enum class Fed {
        Dropped,   // not part of a line
        Character, // a line character (kept, or dropped beyond the capacity)
        LineEnded, // a CR ended a non-empty line: take it with takeLine()
    };

    Fed feed(uint8_t byte)
    {
        if (byte >= 0x20 && byte <= 0x7F) {
            if (m_count < kCapacity)
                m_buffer[m_count++] = char(byte);
            return Fed::Character;
        }
        if (byte == 0x0D && m_count > 0)
            return Fed::LineEnded;
        return Fed::Dropped;
    }

    // The line the last LineEnded finished, or the unterminated characters
    // (a fragment); the assembler is empty afterwards.
    QString takeLine()
    {
        const QString line = QString::fromLatin1(m_buffer, m_count);
        m_count = 0;
        return line;
    }
    bool hasPartial() const { return m_count > 0; }
    void clear() { m_count = 0; }

private:
    char m_buffer[kCapacity] = {};
    int m_count = 0;
};
