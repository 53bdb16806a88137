#pragma once
// The program's mirror of the reader's registers: the transceiver chip's
// 0x00-0x19 and the firmware's virtual 0x80-0x8D. Panels compute values into
// it, register replies update it, and only entries marked modified are
// written back. QtCore only: the grid and the panels bind to it from outside.

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class IniFile;

constexpr int kRegisterCount = 256;
constexpr int kRegisterRegion = 0x89;   // frequency region
constexpr int kRegisterBaudRate = 0x8C; // index into the baud-rate table
constexpr int kLastRegisterReadDone = 255;

// ---- per-address facts --------------------------------------------------------
// 24 for 0x12 and 0x14-0x17, 16 for 0x81, 0x82, 0x87, 0x88, else 8.
int RegisterWidthBits(int address);
// Hex digits of the value text: 6, 4 or 2.
int RegisterDigits(int address);
// 0x00-0x19 and 0x80-0x8D: the addresses a reader has.
bool IsRegisterAddress(int address);
// The 36 registers shown on the "Registers" page (0x0C-0x0F are left out).
bool IsGridRegister(int address);
const QList<int>& GridRegisterAddresses(); // in row order
QString DefaultRegisterName(int address);  // "" for non-register addresses

// Value as the grid shows it: upper-case hex with the register's digit count
// (most significant first). Bits beyond the width are dropped so the text
// always has the expected length.
QString FormatRegisterValue(int address, int value);

// Result of reading a value text the way the grid does.
struct RegisterText
{
    int value = -1;          // the text read as hex, -1 when it is not hex
    bool wellFormed = false; // hex with exactly RegisterDigits(address) digits
};
RegisterText ParseRegisterText(int address, const QString& text);

// Digits as they go into a write command: 24-bit registers least significant
// byte first (AABBCC -> CCBBAA), others unchanged.
QString RegisterCommandDigits(int address, const QString& gridDigits);
// "0103" + "%.2X" address + command digits.
QString RegisterWriteCommand(int address, const QString& gridDigits);
// "0104" (all registers) or "0104" + "%.2X" address.
QString RegisterReadCommand(int address = -1);

// Value carried by a 0x103/0x104 reply after the address byte: the first byte,
// two bytes high first for 16-bit registers, three bytes low first for 24-bit
// ones. Returns false when no value byte came.
bool RegisterValueFromReply(int address, const uint8_t* valueBytes, int count, int& value);

// ---- the table -----------------------------------------------------------------
struct RegisterEntry
{
    QString name;
    int32_t value = 0;     // last reported, or computed and not yet written
    bool modified = false; // to be written
    bool invalid = true;   // may not be written (no register, or bad text)
    QString text;          // text of the grid's value cell; equals the formatted
                           // value unless a hand edit is pending
};

class RegisterTable : public QObject
{
    Q_OBJECT
public:
    explicit RegisterTable(QObject* parent = nullptr);

    // Start state: all 0, nothing modified, invalid except real registers,
    // default names. Also drops the to-be-read mark and LastRegisterRead.
    void reset();

    // Names from section "text", keys "name_reg00".."name_reg19",
    // "name_reg80".."name_reg8D"; absent keys keep the default names.
    void loadNames(const IniFile& settings);

    // Addresses outside 0-255 read as an invalid, empty entry.
    const RegisterEntry& entry(int address) const;
    int value(int address) const { return entry(address).value; }
    bool isModified(int address) const { return entry(address).modified; }
    bool isInvalid(int address) const { return entry(address).invalid; }
    QString name(int address) const { return entry(address).name; }
    QString text(int address) const { return entry(address).text; }

    // A panel's computed value: stored and marked modified when it differs from
    // the table value, otherwise the modified mark is cleared. Returns the mark.
    bool setComputedValue(int address, int value);
    // Stores the value and marks it modified even when it is equal (the region
    // "NONE" and the power toggle write unconditionally).
    void setModifiedValue(int address, int value);
    // The grid's in-place editor changed the text of a value cell. Only the
    // marks and the text change; the value waits for the write or the reply.
    void editText(int address, const QString& text);
    // A register was written successfully: value stored, modified cleared.
    void setWritten(int address, int value);
    // Register reply from the reader (0x103 / 0x104), value bytes after the
    // address. Updates the table, LastRegisterRead and the controls. Returns
    // false (and changes nothing) when no value byte came or the address is
    // outside 0-255.
    bool applyReply(int address, const uint8_t* valueBytes, int count);

    // ---- controls ----------------------------------------------------------------
    // A contributor changes only its own bits of `value` (the table value on
    // entry) and returns the result; several may share one register (0x80).
    using RegisterContributor = std::function<int(int value)>;
    void addControlsContributor(int address, RegisterContributor contributor);
    // Computes one register (or, for a negative address, all registers with
    // controls in the fixed order 01 02 15 80 81 83 84 85 86 88 8A 8B 8D) from
    // the contributors and stores it with setComputedValue. Addresses without
    // contributors change nothing.
    void ControlsToRegister(int address);
    static const QList<int>& ControlledRegisters();

    // Fillers set controls from the table; RegistersToControls first brings the
    // value texts of clean entries up to date, then runs every filler in order
    // of registration and emits controlsRefreshed.
    using ControlsFiller = std::function<void(const RegisterTable&)>;
    void addControlsFiller(ControlsFiller filler);
    void RegistersToControls();

    // ---- read bookkeeping -------------------------------------------------------------
    int lastRegisterRead() const { return m_lastRegisterRead; }
    void setLastRegisterRead(int address) { m_lastRegisterRead = address; }
    bool readPending() const { return m_readPending; }      // the to-be-read mark
    void setReadPending(bool pending) { m_readPending = pending; }

signals:
    // Any field of the entry changed (value, marks, text).
    void entryChanged(int address);
    // The reader reported register 0x89 with a new value (or over a modified
    // entry): the region follows it.
    void regionReported(int region);
    // A reply for `address` was applied (after the table was updated).
    void registerReported(int address, int value);
    // Around the fillers of RegistersToControls: what they set comes from
    // the reader, not from the user.
    void fillingControls(bool filling);
    void controlsRefreshed();

private:
    RegisterEntry* mutableEntry(int address);
    std::array<RegisterEntry, kRegisterCount> m_entries;
    std::vector<std::pair<int, RegisterContributor>> m_contributors;
    std::vector<ControlsFiller> m_fillers;
    int m_lastRegisterRead = 0;
    bool m_readPending = false;
};
