#pragma once
// A reader on loopback TCP that keeps registers and channel lists, for the
// register and region tests. Faults are switched on per test.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

class FakeRegisterReader : public QObject
{
public:
    struct Received
    {
        QString text;
        qint64 atMs;
    };

    QMap<int, int> registers;            // address -> value
    QMap<int, QList<int>> channels;      // region -> channels (0.1 MHz)
    QList<Received> received;
    int readerType = 1;
    int firmware = 0x254;
    int failWriteOf = -1;                // reply with a failed status to this register's write
    int silentWriteOf = -1;              // never answer this register's write
    int stallRegisterListAfter = -1;     // stop the 0104 list after this many registers
    bool endlessChannelList = false;     // channel lines every 100 ms, never an end
    bool channelListOfOtherRegions = false; // also sends lines naming region 150
    std::function<void(const QString&)> onCommand; // called before answering

    FakeRegisterReader()
    {
        for (int a = 0; a <= 0x19; ++a)
            registers[a] = 0x10 + a;
        for (int a = 0x80; a <= 0x8D; ++a)
            registers[a] = 0;
        registers[0x15] = 0x00000A;
        registers[0x81] = 8657;
        registers[0x89] = 0;
        registers[0x8C] = 2;
        channels[0] = {8657, 8663, 8669, 8675};
        channels[1] = {9025, 9035, 9045};
        channels[15] = {8669};
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, [this] { onData(); });
        });
        m_clock.start();
        connect(&m_endless, &QTimer::timeout, this, [this] {
            send(QStringLiteral("010F00%1").arg(8657 + m_endlessCount++, 4, 16, QLatin1Char('0')).toUpper());
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    void stopEndless() { m_endless.stop(); }
    QString portName() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QStringList texts() const
    {
        QStringList t;
        for (const auto& r : received)
            t << r.text;
        return t;
    }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const auto& r : received)
            n += r.text.startsWith(prefix) ? 1 : 0;
        return n;
    }

    static int width(int a)
    {
        if (a == 0x12 || (a >= 0x14 && a <= 0x17))
            return 24;
        if (a == 0x81 || a == 0x82 || a == 0x87 || a == 0x88)
            return 16;
        return 8;
    }
    static QString hex(int v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }
    QString registerReply(int code, int a) const
    {
        const int v = registers.value(a);
        QString digits;
        if (width(a) == 24)
            digits = hex(v & 0xFF, 2) + hex((v >> 8) & 0xFF, 2) + hex((v >> 16) & 0xFF, 2);
        else
            digits = hex(v, width(a) / 4);
        return hex(code, 4) + hex(a, 2) + digits;
    }

private:
    void send(const QString& line)
    {
        if (m_socket)
            m_socket->write((line + QStringLiteral("\r")).toLatin1());
    }

    void onData()
    {
        m_buffer += m_socket->readAll();
        int end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            QString line = QString::fromLatin1(m_buffer.left(end)).trimmed();
            m_buffer.remove(0, end + 1);
            if (!line.isEmpty())
                answer(line);
        }
    }

    void answer(const QString& text)
    {
        received.append({text, m_clock.elapsed()});
        if (onCommand)
            onCommand(text);
        if (text == QLatin1String("010101")) {
            send(QStringLiteral("0101") + hex(firmware, 4) + hex(readerType, 2));
            send(QStringLiteral("DONE"));
        } else if (text == QLatin1String("0104")) {
            int sent = 0;
            for (auto it = registers.cbegin(); it != registers.cend(); ++it) {
                if (stallRegisterListAfter >= 0 && sent >= stallRegisterListAfter)
                    return;
                send(registerReply(0x104, it.key()));
                ++sent;
            }
            send(QStringLiteral("DONE"));
        } else if (text.startsWith(QLatin1String("0104")) && text.size() == 6) {
            send(registerReply(0x104, text.mid(4, 2).toInt(nullptr, 16)));
            send(QStringLiteral("DONE"));
        } else if (text.startsWith(QLatin1String("0103")) && text.size() >= 8) {
            const int a = text.mid(4, 2).toInt(nullptr, 16);
            const QString d = text.mid(6);
            if (a == silentWriteOf)
                return;
            if (a == failWriteOf) {
                send(QStringLiteral("5103") + hex(a, 2));
                send(QStringLiteral("DONE"));
                return;
            }
            int v = 0;
            if (width(a) == 24 && d.size() == 6)
                v = d.mid(0, 2).toInt(nullptr, 16) | d.mid(2, 2).toInt(nullptr, 16) << 8
                    | d.mid(4, 2).toInt(nullptr, 16) << 16;
            else
                v = d.toInt(nullptr, 16);
            registers[a] = v;
            send(registerReply(0x103, a));
            send(QStringLiteral("DONE"));
        } else if (text == QLatin1String("010F")) {
            if (endlessChannelList) {
                m_endless.start(100);
                return;
            }
            const int region = registers.value(0x89);
            if (channelListOfOtherRegions)
                send(QStringLiteral("010F96") + hex(9000, 4));
            for (int c : channels.value(region))
                send(QStringLiteral("010F") + hex(region, 2) + hex(c, 4));
            send(QStringLiteral("010F"));
            send(QStringLiteral("DONE"));
        } else {
            send(QStringLiteral("DONE"));
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    QElapsedTimer m_clock;
    QTimer m_endless;
    int m_endlessCount = 0;
};
