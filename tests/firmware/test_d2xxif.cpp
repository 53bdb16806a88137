#include "PtyPair.h"
#include "SerialBytePort.h"
#include "d2xxif.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The USB adapters on the bus, as the adapter library would report them.
struct FakeFtdiBus : FtdiBus
{
    struct Dev { QByteArray desc; QString identity; };
    QList<Dev> devices;
    int openIndex = -1;
    QStringList calls;
    QList<QPair<uint8_t, uint8_t>> bitModes;

    bool deviceCount(int& count) override { calls << "count"; count = int(devices.size()); return true; }
    bool description(int i, QByteArray& t) override { calls << QStringLiteral("desc %1").arg(i); t = devices[i].desc; return true; }
    bool openByDescription(const QByteArray& t) override
    {
        calls << "open " + QString::fromLatin1(t);
        for (int i = 0; i < devices.size(); ++i)
            if (devices[i].desc.left(49) == t) {
                openIndex = i;
                return true;
            }
        return false;
    }
    bool portIdentity(QString& id) override { if (openIndex < 0) return false; id = devices[openIndex].identity; return true; }
    bool setBitMode(uint8_t mask, uint8_t mode) override { bitModes << qMakePair(mask, mode); return openIndex >= 0; }
    void close() override { calls << "close"; openIndex = -1; }
};

// sysfs as the kernel lays it out for a USB serial adapter.
struct FakeSysfs
{
    QTemporaryDir dir;
    void addUsbTty(const QString& tty, int bus, int dev)
    {
        const QString usb = dir.filePath(QStringLiteral("devices/pci0/usb%1/%1-%2").arg(bus).arg(dev));
        const QString iface = usb + QStringLiteral("/%1-%2:1.0/%3").arg(bus).arg(dev).arg(tty);
        QDir().mkpath(iface);
        QDir().mkpath(dir.filePath("class/tty/" + tty));
        write(usb + "/busnum", QString::number(bus));
        write(usb + "/devnum", QString::number(dev));
        QFile::link(iface, dir.filePath("class/tty/" + tty + "/device"));
    }
    void addPlainTty(const QString& tty)
    {
        const QString dev = dir.filePath("devices/platform/serial8250/" + tty);
        QDir().mkpath(dev);
        QDir().mkpath(dir.filePath("class/tty/" + tty));
        QFile::link(dev, dir.filePath("class/tty/" + tty + "/device"));
    }
    static void write(const QString& path, const QString& text)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toLatin1() + "\n");
    }
};

} // namespace

TEST(D2xx, UsbIdentityFromSysfs)
{
    FakeSysfs sys;
    sys.addUsbTty("ttyUSB3", 1, 7);
    sys.addPlainTty("ttyS0");
    EXPECT_EQ(UsbIdentityOfSerialPort("/dev/ttyUSB3", sys.dir.path()), "1:7");
    EXPECT_EQ(UsbIdentityOfSerialPort("/dev/ttyS0", sys.dir.path()), "");
    EXPECT_EQ(UsbIdentityOfSerialPort("/dev/ttyUSB9", sys.dir.path()), "");
}

TEST(D2xx, FindAdapterTriesEachDeviceAndKeepsTheMatchOpen)
{
    FakeSysfs sys;
    sys.addUsbTty("ttyUSB1", 2, 4);
    FakeFtdiBus bus;
    bus.devices = {{"Other adapter", "2:3"}, {QByteArray("Reader adapter with a description longer than forty-nine chars"), "2:4"}};
    D2xxIf d2xx(bus);
    d2xx.setSysfsRoot(sys.dir.path());
    ASSERT_TRUE(d2xx.FindAdapterByComPort("/dev/ttyUSB1"));
    EXPECT_TRUE(d2xx.adapterOpen());
    EXPECT_EQ(bus.calls, (QStringList{"count", "desc 0", "open Other adapter", "close", "desc 1",
                                      "open Reader adapter with a description longer than for"}));
    d2xx.CloseAdapter();
    EXPECT_FALSE(d2xx.adapterOpen());

    FakeFtdiBus empty;
    D2xxIf none(empty);
    none.setSysfsRoot(sys.dir.path());
    EXPECT_FALSE(none.FindAdapterByComPort("/dev/ttyUSB1"));
    EXPECT_EQ(empty.calls, QStringList{"count"});
}

TEST(D2xx, ReanimateDrivesThePatternAndReopensThePort)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const QString ptyName = QFileInfo(QFileInfo(pty.a).canonicalFilePath()).fileName();
    FakeSysfs sys;
    sys.addUsbTty(ptyName, 1, 2);
    FakeFtdiBus bus;
    bus.devices = {{"Reader", "1:2"}};
    D2xxIf d2xx(bus);
    d2xx.setSysfsRoot(sys.dir.path());
    QList<int> sleeps;
    d2xx.setSleep([&](int ms) { sleeps << ms; });

    SerialBytePort port;
    port.setPortName(pty.a);
    ASSERT_TRUE(port.open());
    QStringList log;
    d2xx.ReanimateBootloader(port, [&](const QString& l) { log << l; });
    EXPECT_EQ(log, (QStringList{"vcp: close", "d2xx: reanimate", "d2xx: close", "vcp: reopen"}));
    QList<uint8_t> values;
    for (const auto& [mask, mode] : bus.bitModes) {
        EXPECT_EQ(mode, 0x20);
        EXPECT_EQ(mask >> 4, 3);
        values << (mask & 0x0F);
    }
    EXPECT_EQ(values, (QList<uint8_t>{3, 2, 0, 2, 0, 2, 0, 1, 3}));
    EXPECT_EQ(sleeps, (QList<int>(9, 20)));
    EXPECT_FALSE(d2xx.adapterOpen());
    EXPECT_TRUE(port.isOpen());

    // No adapter behind the port: it stays closed and the session cannot send.
    FakeFtdiBus empty;
    D2xxIf none(empty);
    none.setSysfsRoot(sys.dir.path());
    log.clear();
    none.ReanimateBootloader(port, [&](const QString& l) { log << l; });
    EXPECT_EQ(log, QStringList{"vcp: close"});
    EXPECT_FALSE(port.isOpen());
}

TEST(D2xx, NetworkLinkIsLeftAlone)
{
    struct NetPort : BytePort
    {
        bool open() override { return true; }
        void close() override { closed = true; }
        bool isOpen() const override { return true; }
        bool isNetwork() const override { return true; }
        bool write(const QByteArray&) override { return true; }
        int baudRate() const override { return 9600; }
        bool setBaudRate(int) override { return true; }
        bool setParity(Parity) override { return true; }
        Parity parity() const override { return Parity::None; }
        QString portName() const override { return "host:5000"; }
        bool closed = false;
    } net;
    FakeFtdiBus bus;
    D2xxIf d2xx(bus);
    QStringList log;
    d2xx.ReanimateBootloader(net, [&](const QString& l) { log << l; });
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(net.closed);
    EXPECT_TRUE(bus.calls.isEmpty());
}
