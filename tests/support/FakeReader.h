#pragma once
// An in-memory reader behind the real link, with no socket: plugged into a
// CommPort as its transport, it takes the STANDARD command lines the link
// writes and answers them on a later turn of the event loop, as a reader on
// a line does. It keeps registers, channel lists and what the panels' Set
// commands store, and it can be made to fail, stay silent, stall or chatter.
// The end-to-end rows of the tests use reader-sim instead.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>

class CommPort;
class FakeReaderTransport;

class FakeReader : public QObject
{
public:
    FakeReader();
    ~FakeReader() override;

    // Every later Open of `port` connects to this reader (as a TCP client
    // whose connection is made at once).
    void plugInto(CommPort& port);
    // The port name to connect with (any name does; this one says what it is).
    static QString portName() { return QStringLiteral("fake-reader"); }
    bool connected() const { return m_transport != nullptr; }

    // ---- what the reader holds ----
    int readerType = 1;
    int firmware = 0x254;
    QMap<int, int> registers;             // address -> value (0x00-0x19, 0x80-0x8D: 0)
    QMap<int, QList<int>> channels;       // region -> channel frequencies (0.1 MHz)
    QMap<QString, QByteArray> stored;     // Get text ("0203", "031400") -> reply payload
    QByteArray accessPwd, killPwd, aesKey;
    QList<QPair<int, int>> customerCodes; // kind, word
    int relayActivations = 0;
    int factoryResets = 0;

    // ---- answers and faults ----
    // Command text -> the exact bytes sent back instead of the reader's own answer.
    QHash<QString, QByteArray> scripted;
    QSet<QString> failing;                 // texts or 4-digit codes answered with status 5
    QSet<QString> silent;                  // texts or 4-digit codes never answered
    int failWriteOf = -1;                  // a write of this register fails (status 5)
    int silentWriteOf = -1;                // a write of this register is never answered
    int stallRegisterListAfter = -1;       // the 0104 list stops after this many registers
    bool endlessChannelList = false;       // channel lines every 100 ms, never an end
    bool channelListOfOtherRegions = false; // the channel list also names region 150
    std::function<void(const QString&)> onCommand; // called before answering

    // ---- what it got ----
    QStringList received;                  // command texts in order
    QList<qint64> receivedAtMs;            // when, in ms since the reader was made
    QStringList texts() const { return received; }
    QStringList sentSince(int index) const { return received.mid(index); }
    int count(const QString& prefix) const;
    // Register writes (0103...) in order.
    QStringList writes() const;

    // ---- acting on its own ----
    void send(const QByteArray& bytes);    // unprompted bytes to the program
    void stopEndless() { m_endless.stop(); }
    // The reader goes away (the program sees the connection drop).
    void dropConnection();

    static int registerWidth(int address); // bits
    QString registerLine(int code, int address) const;

private:
    friend class FakeReaderTransport;
    void attach(FakeReaderTransport* transport);
    void detach(FakeReaderTransport* transport);
    void onBytes(const QByteArray& bytes);
    void answer(const QString& text);
    void reply(int code, const QByteArray& payload);
    void line(const QString& text);
    QByteArray codeWords() const;

    FakeReaderTransport* m_transport = nullptr;
    QByteArray m_input;
    QElapsedTimer m_clock;
    QTimer m_endless;
    int m_endlessCount = 0;
};
