#pragma once
// The byte stream a bootstrap-loader session runs on. The flasher drives its
// own serial port through SerialBytePort; the configuration program hands in
// its link's port for the time of an update (LinkBytePort).

#include <QByteArray>
#include <QObject>
#include <QString>

class BytePort : public QObject
{
    Q_OBJECT
public:
    enum class Parity { None, Even };

    using QObject::QObject;
    ~BytePort() override = default;

    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // A TCP link carries no line settings; the session then keeps 9600 baud.
    virtual bool isNetwork() const { return false; }

    // False when the bytes could not all be handed to the device.
    virtual bool write(const QByteArray& bytes) = 0;

    virtual int baudRate() const = 0;
    virtual bool setBaudRate(int baud) = 0;
    // 8 data bits and 1 stop bit always; false when the device cannot apply it.
    virtual bool setParity(Parity parity) = 0;
    virtual Parity parity() const = 0;

    // The session's switches between text and loader frames. A port lent by a
    // link takes the received bytes for the session only while in loader mode.
    // Loader frames at 9600 baud, even parity; false when the parity could not
    // be applied.
    virtual bool enterLoaderFormat()
    {
        setBaudRate(9600);
        return setParity(Parity::Even);
    }
    virtual void leaveLoaderFormat(int baud, Parity parity)
    {
        setBaudRate(baud);
        setParity(parity);
    }

    // Device name (a path such as /dev/ttyUSB0 on Linux, COMn on Windows).
    virtual QString portName() const = 0;
    virtual QString errorText() const { return {}; }
    // After a failed open: what the user can do about it, or empty.
    virtual QString openFailureHint() const { return {}; }

signals:
    void bytesReceived(const QByteArray& bytes);
    // The device went away or a write failed while open.
    void failed(const QString& reason);
};
