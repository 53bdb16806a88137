#pragma once
// Reading and writing the register table over the link: the register reply
// handler, WriteChangedRegisters, RefreshRegisters and ReadAllRegisters.

#include <QObject>
#include <QString>
#include <functional>

class RegisterTable;
class ReplyDispatcher;
class ReaderLink;

constexpr int kRegisterWriteTimeoutMs = 1000;
constexpr int kReadAllWatchdogMs = 3000;
constexpr int kBaudSwitchWaitMs = 500;

// Bits per second for a value of register 0x8C; -1 above the table (index 6).
int BaudRateForRegister(int value);

class RegisterIO : public QObject
{
    Q_OBJECT
public:
    RegisterIO(ReaderLink& comm, RegisterTable& table, ReplyDispatcher& dispatcher, QObject* parent = nullptr);

    // Registers the 0x103/0x104 handler with the dispatcher.
    void install();
    void handleRegisterReply(const QByteArray& payload);

    // Writes every modified, valid grid register in row order; returns how
    // many were written. Stops at the first failed write.
    int WriteChangedRegisters(bool reReadNow);
    bool RefreshRegisters(bool now);
    bool ReadAllRegisters();

    // "Read" of the register page (also "Get" of the relay and frequency
    // panels): the channel list first, then every register.
    bool btnReadRegsClick();
    // "Write" of the register page.
    int btnWriteRegsClick() { return WriteChangedRegisters(true); }
    // Showing the "Registers" page reads when the to-be-read mark is set.
    void registersPageShown();

    // Reads the channel list for btnReadRegsClick (set by the regions).
    void setChannelListReader(std::function<bool()> reader) { m_readChannelList = std::move(reader); }

    ReaderLink& comm() { return m_comm; }
    RegisterTable& table() { return m_table; }

signals:
    void gridRepaintRequested();

private:
    ReaderLink& m_comm;
    RegisterTable& m_table;
    ReplyDispatcher& m_dispatcher;
    std::function<bool()> m_readChannelList;
    int m_repliesSeen = 0; // register replies so far (the list watchdog's progress)
};
