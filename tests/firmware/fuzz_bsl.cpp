// libFuzzer target: what a device sends to the bootstrap-loader session, in
// both profiles (configuration program and flasher) and both modes: as the
// answer of the application's text requests (version, password, customer
// codes), and as the loader's answer to a memory read (the reset vector)
// after the sync byte was acknowledged.
//
// Input: the device's bytes. A fake port hands them over for each request the
// session writes; a wait the bytes do not satisfy ends at once instead of
// after its time-out, so a run takes microseconds.

#include "BslSession.h"
#include "FuzzSupport.h"
#include "ScriptedPrompts.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

class ScriptPort : public BytePort
{
public:
    QByteArray answer; // handed over for every request except the sync byte

    bool open() override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    // The answer comes once the session waits for it, as from a device.
    bool write(const QByteArray& bytes) override
    {
        const bool sync = bytes == QByteArray(1, char(0x80));
        QMetaObject::invokeMethod(
            this,
            [this, sync] {
                if (sync) {
                    emit bytesReceived(QByteArray(1, char(0x90))); // the loader's ACK
                    return;
                }
                // In pieces, as a serial port delivers them.
                for (qsizetype i = 0; i < answer.size(); i += 7)
                    emit bytesReceived(answer.mid(i, 7));
                // Whatever the session still waits for will not come.
                emit failed(QStringLiteral("script ended"));
            },
            Qt::QueuedConnection);
        return true;
    }
    int baudRate() const override { return m_baud; }
    bool setBaudRate(int baud) override { m_baud = baud; return true; }
    bool setParity(Parity parity) override { m_parity = parity; return true; }
    Parity parity() const override { return m_parity; }
    QString portName() const override { return QStringLiteral("script"); }

private:
    bool m_open = true;
    int m_baud = 9600;
    Parity m_parity = Parity::None;
};

void checkSession(const TBslSession& s)
{
    FUZZ_CHECK(s.lastReplyFrame().size() <= TBslSession::kPendingCapacity);
    FUZZ_CHECK(s.passwordText().isEmpty() || s.passwordText().size() == 64);
    FUZZ_CHECK(s.readerCodeText().isEmpty() || s.readerCodeText().size() == 24);
    FUZZ_CHECK(s.version() >= 0 && s.version() <= 0xFFFF);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv); // the session's wait loop
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    for (const TBslProfile& profile : {TBslProfile::configurationProgram(), TBslProfile::flasher()}) {
        ScriptPort port;
        port.answer = bytes;
        ScriptedPrompts prompts;
        TBslSession session(&port, profile, &prompts);
        session.portOpened();
        session.RequestVersion();
        session.RequestPassword();
        session.RequestCustcode();
        checkSession(session);

        session.EnterLoaderMode();
        session.ReadMemory(0xFFFE, 2);
        checkSession(session);
        session.LeaveLoaderMode();
        FUZZ_CHECK(!session.loaderMode());
    }
    return 0;
}
