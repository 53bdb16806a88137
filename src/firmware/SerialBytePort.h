#pragma once
#include "BytePort.h"

#include <QSerialPort>

class SerialBytePort : public BytePort
{
    Q_OBJECT
public:
    explicit SerialBytePort(QObject* parent = nullptr);
    ~SerialBytePort() override;

    void setPortName(const QString& name);
    QString portName() const override { return m_name; }

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_port.isOpen(); }
    bool write(const QByteArray& bytes) override;
    int baudRate() const override { return m_baud; }
    bool setBaudRate(int baud) override;
    bool setParity(Parity parity) override;
    Parity parity() const override { return m_parity; }
    QString errorText() const override { return m_error; }
    QString openFailureHint() const override { return m_hint; }

private:
    QSerialPort m_port;
    QString m_name;
    QString m_error;
    QString m_hint;
    int m_baud = 9600;
    Parity m_parity = Parity::None;
};
