/*
 * Enters the reader's bootloader by driving the CBUS pins of its USB serial adapter. The serial
 * port's USB "bus:address" is read from sysfs. Each adapter that libftdi lists is then opened in
 * turn until one reports the same bus:address, and the pins are toggled in a fixed timed pattern.
 * LibFtdiBus keeps the device list from deviceCount, and description and openByDescription index
 * into it, so deviceCount must run first. At most one device is open at a time.
 * ReanimateBootloader closes the serial port before opening the adapter and reopens it afterwards
 * with retries.
 */
#include "d2xxif.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <ftdi.h>
#include <libusb.h>

namespace {

// m_ctx is null when ftdi_new fails; deviceCount then returns false and the device list stays
// empty, so every lookup finds nothing.
class LibFtdiBus : public FtdiBus
{
public:
    LibFtdiBus() : m_ctx(ftdi_new()) {}
    ~LibFtdiBus() override
    {
        // The open device is closed while the context still exists, then the list is freed, and
        // the context goes last.
        close();
        freeList();
        if (m_ctx)
            ftdi_free(m_ctx);
    }

    bool deviceCount(int& count) override
    {
        // A new count drops the previous list and any open device, so indexes from an earlier
        // enumeration no longer apply.
        freeList();
        if (!m_ctx)
            return false;
        // Vendor and product 0 make libftdi search its default ids; a negative result is an error,
        // otherwise the list is filled.
        const int n = ftdi_usb_find_all(m_ctx, &m_list, 0, 0);
        if (n < 0)
            return false;
        for (ftdi_device_list* d = m_list; d; d = d->next)
            m_devices.push_back(d->dev);
        count = int(m_devices.size());
        return true;
    }

    bool description(int index, QByteArray& text) override
    {
        // Before any deviceCount the list is empty, so every index fails.
        if (index < 0 || index >= int(m_devices.size()))
            return false;
        char buf[64] = {};
        // Only the description string is asked for; manufacturer and serial are passed as null.
        if (ftdi_usb_get_strings(m_ctx, m_devices[size_t(index)], nullptr, 0, buf, sizeof buf, nullptr, 0) < 0)
            return false;
        // qstrnlen caps the length at the 64-byte buffer even if no terminator was written.
        text = QByteArray(buf, int(qstrnlen(buf, sizeof buf)));
        return true;
    }

    bool openByDescription(const QByteArray& text) override
    {
        for (libusb_device* dev : m_devices) {
            char buf[64] = {};
            if (ftdi_usb_get_strings(m_ctx, dev, nullptr, 0, buf, sizeof buf, nullptr, 0) < 0)
                continue;
            // Only the first 49 bytes are compared, the same cut FindAdapterByComPort applies. The
            // first listed device that matches is the one opened.
            if (QByteArray(buf).left(49) != text)
                continue;
            // Hand the adapter back to the serial driver when we close it.
            m_ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
            if (ftdi_usb_open_dev(m_ctx, dev) < 0)
                return false;
            m_openDev = dev;
            return true;
        }
        return false;
    }

    bool portIdentity(QString& identity) override
    {
        if (!m_openDev)
            return false;
        // The numbers are printed in decimal, the same form UsbIdentityOfSerialPort produces, e.g.
        // bus 1, address 5 gives "1:5".
        identity = QStringLiteral("%1:%2").arg(libusb_get_bus_number(m_openDev)).arg(libusb_get_device_address(m_openDev));
        return true;
    }

    bool setBitMode(uint8_t mask, uint8_t mode) override
    {
        // This fails when no device is open; ftdi_set_bitmode returns 0 on success.
        return m_openDev && ftdi_set_bitmode(m_ctx, mask, mode) == 0;
    }

    void close() override
    {
        if (m_openDev && m_ctx)
            ftdi_usb_close(m_ctx);
        // Cleared on every call, so a second close does nothing.
        m_openDev = nullptr;
    }

private:
    void freeList()
    {
        close();
        m_devices.clear();
        if (m_list)
            ftdi_list_free(&m_list);
        m_list = nullptr;
    }
    ftdi_context* m_ctx = nullptr;
    ftdi_device_list* m_list = nullptr;
    std::vector<libusb_device*> m_devices;
    libusb_device* m_openDev = nullptr;
};

QString readTrimmed(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // trimmed() removes the newline at the end of a sysfs value; a missing file gives an empty
    // string.
    return QString::fromLatin1(f.readAll()).trimmed();
}

} // namespace

std::unique_ptr<FtdiBus> CreateLibFtdiBus()
{
    return std::make_unique<LibFtdiBus>();
}

QString UsbIdentityOfSerialPort(const QString& portName, const QString& sysfsRoot)
{
    // Symbolic links are resolved first, so an alias of /dev/ttyUSB0 still yields "ttyUSB0". When
    // the path does not resolve, the given name's last part is used.
    const QString name = QFileInfo(QFileInfo(portName).canonicalFilePath().isEmpty()
                                       ? portName
                                       : QFileInfo(portName).canonicalFilePath())
                             .fileName();
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    // Both paths are canonical, so the startsWith test below compares like with like.
    const QString root = QFileInfo(sysfsRoot).canonicalFilePath();
    QString dir = QFileInfo(sysfsRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/device"))
                      .canonicalFilePath();
    if (root.isEmpty() || dir.isEmpty())
        return {};
    // Up from the tty's interface to the USB device that carries bus and address.
    while (dir.startsWith(root) && dir.size() > root.size()) {
        // An interface directory has no busnum, so the loop climbs until it reaches a directory
        // with both files. toInt drops any leading zeros so the text matches LibFtdiBus's form.
        const QString bus = readTrimmed(dir + QStringLiteral("/busnum"));
        const QString dev = readTrimmed(dir + QStringLiteral("/devnum"));
        if (!bus.isEmpty() && !dev.isEmpty())
            return QStringLiteral("%1:%2").arg(bus.toInt()).arg(dev.toInt());
        // path() is the parent directory; the walk stops at the sysfs root.
        dir = QFileInfo(dir).path();
    }
    return {};
}

D2xxIf::D2xxIf(FtdiBus& bus)
    : m_bus(bus)
    , m_sleep([](int ms) { QThread::msleep(ulong(ms)); })
{
}

D2xxIf::~D2xxIf()
{
    CloseAdapter();
}

bool D2xxIf::FindAdapterByComPort(const QString& portName)
{
    CloseAdapter();
    const QString wanted = UsbIdentityOfSerialPort(portName, m_sysfsRoot);
    int count = 0;
    // A port with no USB identity ends the search before any enumeration.
    if (wanted.isEmpty() || !m_bus.deviceCount(count))
        return false;
    for (int i = 0; i < count; ++i) {
        QByteArray desc;
        if (!m_bus.description(i, desc))
            continue;
        desc = desc.left(49);
        if (!m_bus.openByDescription(desc))
            continue;
        QString identity;
        // An adapter at another bus:address is closed again and the next index is tried.
        if (m_bus.portIdentity(identity) && identity == wanted) {
            m_open = true;
            return true;
        }
        m_bus.close();
    }
    return false;
}

bool D2xxIf::SetCbusLines(uint8_t mask, uint8_t values)
{
    if (!m_open)
        return false;
    // The high nibble is the pin direction mask and the low nibble the levels. For example, mask 3
    // with values 2 gives 0x32.
    return m_bus.setBitMode(uint8_t((mask << 4) | (values & 0x0F)), kCbusBitBang);
}

void D2xxIf::CloseAdapter()
{
    if (m_open)
        m_bus.close();
    m_open = false;
}

void D2xxIf::ReanimateBootloader(BytePort& port, const std::function<void(const QString&)>& log)
{
    // A network port has no adapter, so nothing is done.
    if (port.isNetwork())
        return;
    log(QStringLiteral("vcp: close"));
    port.close();
    if (!FindAdapterByComPort(port.portName()))
        return;
    log(QStringLiteral("d2xx: reanimate"));
    // The pattern starts at 3, then goes 2, 0 three times, then 1, and ends at 3, with 20 ms
    // between changes. The results of SetCbusLines are not checked.
    SetCbusLines(3, 3);
    for (int i = 0; i < 3; ++i) {
        m_sleep(20);
        SetCbusLines(3, 2);
        m_sleep(20);
        SetCbusLines(3, 0);
    }
    m_sleep(20);
    SetCbusLines(3, 1);
    m_sleep(20);
    SetCbusLines(3, 3);
    m_sleep(20);
    log(QStringLiteral("d2xx: close"));
    CloseAdapter();
    log(QStringLiteral("vcp: reopen"));
    // The serial driver needs a moment to take the adapter back.
    for (int i = 0; i < 20 && !port.open(); ++i)
        m_sleep(50);
}
