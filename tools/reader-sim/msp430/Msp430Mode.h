#pragma once
// reader-sim --msp430: a reader whose MSP430 can be flashed through its
// bootstrap loader, on a serial device. `reader-sim --msp430 --help` lists
// the options (serial device, image, memory dump, application version and
// token, loader faults).

#include "Msp430Device.h"

#include <QSerialPort>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// `args` is the whole command line, the program first.
int runMsp430Mode(const QStringList& args);
QString msp430HelpText();

// The microcontroller's options that reader-sim's reader mode shares: its
// image, the memory dump, the loader token and the loader faults.
void addMsp430ModelOptions(QCommandLineParser& parser);
bool readMsp430ModelOptions(const QCommandLineParser& parser, Msp430Options& options, QString& image, QString& dump,
                            QString& error);

// Parses the options; false with a message on a bad option.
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
