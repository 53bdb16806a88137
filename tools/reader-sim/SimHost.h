#pragma once
// reader-sim's transport and framing: one connection at a time over a TCP
// server, a TCP client or a serial device; STANDARD lines or OSDP packets;
// tag events and TEST lines on a timer; faults from SimReader applied on the
// wire.

#include "Msp430Device.h"
#include "SimReader.h"
#include "VexaBootloader.h"
#include "SimTags.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QIODevice;
class QTcpServer;
class QTcpSocket;
class QSerialPort;

struct SimOptions
{
    enum class Mode { TcpServer, TcpClient, Serial };
    Mode mode = Mode::TcpServer;
    int port = 0;                 // server: port to listen on (0 = any)
    QHostAddress bind = QHostAddress::LocalHost;
    QString host = QStringLiteral("127.0.0.1"); // client
    QString device;               // serial
    int baud = 9600;
    bool osdp = false;
    // OSDP: every line of a list answer at once (a reader hands out one a poll).
    bool osdpBurst = false;
    // OSDP as a conforming device: the standard's sequence rules, osdp_ACK to
    // osdp_MFG with the answer on the polls, the 5-byte COMSET, osdp_ID/CAP.
    bool osdpStandard = false;
    int osdpBuffer = 256; // receive buffer reported by osdp_CAP
    int address = 0;
    double tagRate = 0;           // tag events per second
    SimTagOptions tags;           // which tags, how many at a time
    int testIntervalMs = 0;       // "TEST" lines
    bool startLine = false;       // "START" when a connection is made
    bool once = false;            // client: exit when the connection ends
    bool verbose = false;
    Msp430Options msp;            // the reader's MSP430: loader token and faults
    QString dumpPath;             // its memory image after every load PC
    VexaOptions vexa;             // the long-range model's bootloader: dump and faults
};

class SimHost : public QObject
{
    Q_OBJECT
public:
    SimHost(const SimOptions& options, SimReader& reader, QObject* parent = nullptr);
    bool start(QString* error);
    quint16 listeningPort() const;

    // Control lines from stdin: START, TEST, TAG [KIND], DISCONNECT, CLEAR,
    // FAULT <fault>, SEND <text with <CR> escapes>, DUMP (the memory image to
    // the --dump file). False for an unknown line.
    bool control(const QString& line);

    // The reader's microcontroller: its flash, the memory reads and loader
    // entry of the application, and the bootstrap loader it jumps into.
    Msp430Device& msp() { return *m_msp; }
    // The application reports the version its flash holds, if it holds one.
    void takeFirmwareVersionFromFlash();

signals:
    void finished(int exitCode);

private:
    void attach(QIODevice* device);
    void detach();
    void dropConnection();
    void onBytes(const QByteArray& bytes);
    void onStandardByte(char c);
    void onOsdpByte(uint8_t b);
    void onOsdpPacket(const QByteArray& packet);
    void runCommand(const QString& text);
    void answer(const QStringList& lines, const std::optional<SimFault>& fault);
    void sendLines(const QStringList& lines);
    // An answer's lines as the protocol sends them (OSDP: the first in the
    // reply packet, the rest with the polls).
    void sendAnswerLines(const QStringList& lines, int code);
    // Drops the connection once what was sent is out: at once on a line, on
    // OSDP when the polls reach the drop in `queue`.
    void dropAfterQueued(QList<QPair<uint8_t, QByteArray>>* queue);
    void sendReplyPackets(const QStringList& lines, int commandCode);
    void sendRaw(const QByteArray& bytes);
    void writeDevice(const QByteArray& bytes);
    QByteArray packet(uint8_t kind, const QByteArray& data) const;
    QByteArray corrupted(QByteArray reply, SimFault::Kind kind) const;
    // Standard: the sequence rules; false when the packet is answered already.
    bool checkSequence(int sequence);
    void onOsdpCommand(uint8_t command, const QByteArray& data);
    void emitTag(const QString& kind = {});
    // Sweep points and RF debug data as the reader measures them.
    void updateStreams();
    void emitSweepPoints();
    void streamLines(const QStringList& lines);
    void log(const QString& text) const;
    void connectClient();
    void onApplicationStarted(int pc);
    void enterVexaBootloader();
    void leaveVexaBootloader(int firmwareVersion);

    SimOptions m_options;
    SimReader& m_reader;
    QTcpServer* m_server = nullptr;
    QTcpSocket* m_client = nullptr;
    QSerialPort* m_serial = nullptr;
    QPointer<QIODevice> m_device;
    QMetaObject::Connection m_readConnection;
    QByteArray m_line;
    QByteArray m_packet;
    // OSDP replies waiting for a poll (kind, data; framed when sent):
    QList<QPair<uint8_t, QByteArray>> m_replyQueue; // later lines of an answer, one a poll
    QList<QPair<uint8_t, QByteArray>> m_rawQueue;   // tag reports and stream replies
    int m_replySequence = 1;  // sequence number the replies carry
    int m_lastSequence = -1;  // standard: of the last packet answered; -1 no session
    QByteArray m_lastReply;   // standard: repeated for a repeated packet
    QByteArray* m_collect = nullptr; // while a packet is answered: its reply
    int m_address = 0;
    int m_currentCode = 0;
    VexaBootloader* m_vexa = nullptr;
    int m_connectionSerial = 0; // counts connections: late answers stay with theirs
    Msp430Device* m_msp = nullptr;
    SimTagSource m_tags;
    QTimer m_tagTimer;
    QTimer m_testTimer;
    QTimer m_sweepTimer;
    QTimer m_rfDebugTimer;
    int m_sweepBurst = 1;
    int m_streamDropAfter = -1; // stream lines left before a fault's drop; -1 none
    static constexpr uint8_t kDropMark = 0; // in a reply queue: drop the connection here
};
