#pragma once
// A reader on loopback TCP that stores what the panel Set commands send and
// answers their Gets with it, like a reader does; registers included. Replies
// of chosen commands can be made to fail.

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class FakePanelReader : public QObject
{
public:
    int readerType = 1;
    int firmware = 0x999;
    QStringList received;
    QMap<QString, QByteArray> stored; // Get command text -> reply payload
    QMap<int, int> registers;
    QByteArray accessPwd, killPwd, aesKey;
    QList<QPair<int, int>> customerCodes; // kind, word
    QSet<QString> failing;                // command texts (or 4-digit codes) answered with status 5
    int relayActivations = 0;
    int factoryResets = 0;

    FakePanelReader()
    {
        for (int a = 0; a <= 0x19; ++a)
            registers[a] = 0;
        for (int a = 0x80; a <= 0x8D; ++a)
            registers[a] = 0;
        registers[0x80] = 0x70;
        registers[0x86] = 0x44; // bits the program never interprets
        stored["0102"] = QByteArray(11, '\0');
        stored["010B"] = QByteArray(1, '\0');
        stored["010D"] = QByteArray(1, '\0');
        stored["0201"] = QByteArray::fromHex("0101000000000000");
        stored["0202"] = QByteArray(1, '\1');
        stored["0203"] = QByteArray::fromHex("00000004343030310000000000");
        stored["0311"] = QByteArray(1, '\0');
        stored["0312"] = QByteArray(1, '\1');
        stored["0313"] = QByteArray(1, char(0x80));
        stored["031400"] = QByteArray::fromHex("00011800C80001");
        stored["031401"] = QByteArray::fromHex("01011800C80001");
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, [this] { onData(); });
        });
    }

    QString portName() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList sentSince(int index) const { return received.mid(index); }

    static QString hex(int v, int digits)
    {
        return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
    }
    static int width(int a)
    {
        if (a == 0x12 || (a >= 0x14 && a <= 0x17))
            return 24;
        return (a == 0x81 || a == 0x82 || a == 0x87 || a == 0x88) ? 16 : 8;
    }

private:
    void send(const QString& line)
    {
        if (m_socket)
            m_socket->write((line + QStringLiteral("\r")).toLatin1());
    }
    void reply(int code, const QByteArray& payload)
    {
        send(hex(code, 4) + QString::fromLatin1(payload.toHex().toUpper()));
        send(QStringLiteral("DONE"));
    }
    QString registerLine(int code, int a) const
    {
        const int v = registers.value(a);
        QString digits = width(a) == 24 ? hex(v & 0xFF, 2) + hex((v >> 8) & 0xFF, 2) + hex((v >> 16) & 0xFF, 2)
                                        : hex(v, width(a) / 4);
        return hex(code, 4) + hex(a, 2) + digits;
    }

    void onData()
    {
        m_buffer += m_socket->readAll();
        int end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromLatin1(m_buffer.left(end)).trimmed();
            m_buffer.remove(0, end + 1);
            if (!line.isEmpty())
                answer(line);
        }
    }

    void answer(const QString& text)
    {
        received.append(text);
        const int code = text.left(4).toInt(nullptr, 16);
        const QByteArray payload = QByteArray::fromHex(text.mid(4).toLatin1());
        if (failing.contains(text) || failing.contains(text.left(4))) {
            reply(0x5000 | code, {});
            return;
        }
        switch (code) {
        case 0x0101:
            reply(0x0101, QByteArray::fromHex((hex(firmware, 4) + hex(readerType, 2)).toLatin1()));
            return;
        case 0x0104:
            if (payload.isEmpty())
                for (auto it = registers.cbegin(); it != registers.cend(); ++it)
                    send(registerLine(0x104, it.key()));
            else
                send(registerLine(0x104, uint8_t(payload[0])));
            send(QStringLiteral("DONE"));
            return;
        case 0x0103: {
            const int a = uint8_t(payload[0]);
            const QByteArray d = payload.mid(1);
            int v = 0;
            if (width(a) == 24)
                v = uint8_t(d[0]) | uint8_t(d[1]) << 8 | uint8_t(d[2]) << 16;
            else
                for (char b : d)
                    v = v << 8 | uint8_t(b);
            registers[a] = v;
            send(registerLine(0x103, a));
            send(QStringLiteral("DONE"));
            return;
        }
        case 0x0106:
            ++relayActivations;
            reply(0x0106, {});
            return;
        case 0x01FF:
            ++factoryResets;
            send(QStringLiteral("DONE"));
            return;
        case 0x010C:
            reply(0x010C, codeWords());
            return;
        case 0x020C:
            if (payload.isEmpty()) {
                QByteArray list(1, char(customerCodes.size()));
                for (const auto& [kind, word] : customerCodes)
                    list += char(kind), list += char(word >> 8), list += char(word);
                reply(0x020C, list);
            } else {
                customerCodes.clear();
                for (int i = 0; i < uint8_t(payload[0]) && 3 * i + 3 < payload.size(); ++i)
                    customerCodes.append({uint8_t(payload[1 + 3 * i]),
                                          uint8_t(payload[2 + 3 * i]) << 8 | uint8_t(payload[3 + 3 * i])});
                reply(0x020C, payload);
            }
            return;
        case 0x0155:
            aesKey = payload;
            reply(0x0155, {});
            return;
        case 0x0102:
            if (!payload.isEmpty()) {
                stored["0102"] = payload.left(11);
                accessPwd = payload.mid(11, 4);
                killPwd = payload.mid(15, 4);
            }
            reply(0x0102, stored["0102"]); // passwords are never reported
            return;
        case 0x010D:
            if (!payload.isEmpty())
                stored["010D"] = payload.left(1);
            reply(0x010D, stored["010D"] + codeWords());
            return;
        case 0x0314: {
            const QString key = text.left(6);
            if (payload.size() > 1)
                stored[key] = payload;
            reply(0x0314, stored.value(key));
            return;
        }
        default:
            break;
        }
        const QString key = text.left(4);
        if (stored.contains(key)) {
            if (!payload.isEmpty())
                stored[key] = payload;
            reply(code, stored[key]);
            return;
        }
        send(QStringLiteral("DONE"));
    }

    QByteArray codeWords() const
    {
        QByteArray words(6, '\0');
        for (const auto& [kind, word] : customerCodes) {
            const int slot = kind < 6 ? 0 : kind < 8 ? 2 : 4;
            words[slot] = char(word >> 8);
            words[slot + 1] = char(word);
        }
        return words;
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
};
