#pragma once
// The reader's settings for tag reading, QZ decoding, customer codes, relay,
// LEDs and tag output: what a Set stores, what a Get reports, and the checks a
// reader makes on a payload. Passwords and the AES key are kept but never
// reported. Stored payloads live in the reader's settings map (so factory
// defaults clear them with the rest); the code list there is cut to the
// reader type's capacity.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class SimConfig
{
public:
    QByteArray accessPassword, killPassword, aesKey; // as last sent
    int relayActivations = 0;
    // The customer code of the last tag the reader decoded (kind, word).
    int lastSeenKind = 8;
    int lastSeenWord = 0x0042;

    // Reply lines (without "DONE") for the commands this part owns; nullopt
    // for every other command.
    std::optional<QStringList> handle(int code, const QString& payload, int readerType,
                                      QMap<int, QString>& settings);
};
