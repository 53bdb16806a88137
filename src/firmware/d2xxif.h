#pragma once
// Bootloader entry through the CBUS lines of the reader's USB serial adapter.
// FtdiBus is the handful of adapter-library calls the entry relies on; the
// real one sits on libftdi1, tests use a fake.

#include "BslSession.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class FtdiBus
{
public:
    virtual ~FtdiBus() = default;
    virtual bool deviceCount(int& count) = 0;
    virtual bool description(int index, QByteArray& text) = 0;
    virtual bool openByDescription(const QByteArray& text) = 0;
    // Where the open adapter sits on the USB bus ("bus:address"); on Windows
    // this would be its virtual COM port number.
    virtual bool portIdentity(QString& identity) = 0;
    virtual bool setBitMode(uint8_t mask, uint8_t mode) = 0;
    virtual void close() = 0;
};

// libftdi1 on the FTDI vendor's default product ids.
std::unique_ptr<FtdiBus> CreateLibFtdiBus();

// The USB device ("bus:address") behind a serial device such as /dev/ttyUSB0,
// read from sysfs below `sysfsRoot`; empty when the port is not a USB one.
QString UsbIdentityOfSerialPort(const QString& portName, const QString& sysfsRoot = QStringLiteral("/sys"));

class D2xxIf : public BootloaderReanimator
{
public:
    static constexpr uint8_t kCbusBitBang = 0x20;

    explicit D2xxIf(FtdiBus& bus);
    ~D2xxIf() override;

    bool FindAdapterByComPort(const QString& portName);
    bool SetCbusLines(uint8_t mask, uint8_t values);
    void CloseAdapter();
    bool adapterOpen() const { return m_open; }

    void ReanimateBootloader(BytePort& port, const std::function<void(const QString&)>& log) override;

    void setSysfsRoot(const QString& root) { m_sysfsRoot = root; }
    void setSleep(std::function<void(int ms)> sleep) { m_sleep = std::move(sleep); }

private:
    FtdiBus& m_bus;
    bool m_open = false;
    QString m_sysfsRoot = QStringLiteral("/sys");
    std::function<void(int)> m_sleep;
};
