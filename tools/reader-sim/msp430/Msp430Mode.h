#pragma once
// reader-sim --msp430: a reader whose MSP430 can be flashed through its
// bootstrap loader, on a serial device.
//
//   --serial PATH        serial device (a pty of a socat pair in tests)
//   --image FILE.hex     the firmware the simulated reader starts with
//   --dump FILE          write the 64 KiB memory image here after every load PC,
//                        on SIGUSR1 and on exit (SIGINT/SIGTERM)
//   --version N          application version (decimal, default 213)
//   --token tRELL|tRELX  the invocation token the application takes
//   --app-silent, --bsl-no-sync, --bsl-nak-password, --bsl-no-erase-ack,
//   --bsl-refuse-baud, --bsl-fail-block=HEXADDR   faults to play
//
// Prints "msp430: ready", "msp430: loader" and "msp430: start 0xNNNN" on stdout.

#include "Msp430Device.h"

#include <QSerialPort>
#include <QString>
#include <QStringList>

int runMsp430Mode(const QStringList& args);

// Parses the options above; false with a message on a bad option.
bool parseMsp430Args(const QStringList& args, Msp430Options& options, QString& serial, QString& image,
                     QString& dump, QString& error);

// The device on a serial port, for in-process use as well.
class Msp430SimHost : public QObject
{
    Q_OBJECT
public:
    explicit Msp430SimHost(const Msp430Options& options, QObject* parent = nullptr);
    bool open(const QString& serialPath, QString* error = nullptr);
    void close();
    Msp430Device& device() { return m_device; }
    void setDumpPath(const QString& path) { m_dumpPath = path; }
    bool dump(QString* error = nullptr) const; // atomically

signals:
    void started(int pc);

private:
    QSerialPort m_port;
    Msp430Device m_device;
    QString m_dumpPath;
};
