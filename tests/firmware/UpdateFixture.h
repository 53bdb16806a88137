#pragma once
// The reader firmware update against reader-sim: the session of the tests
// with a reader whose flash holds an older image, and the expected flash
// contents read from the images by srecord (not by the code under test).

#include "EmbeddedFirmware.h"
#include "HexFixtures.h"
#include "LinkTestSupport.h"
#include "ReaderFirmwareUpdate.h"
#include "SessionFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace updatetest {

// The reader's present firmware: version digits 0254 in its version word,
// customer codes of its own, and its vector table (the loader password).
inline hexfix::Image presentImage()
{
    hexfix::Image img = hexfix::makeImage(0x2100, 0x180, 16, 0x2180, true,
                                          QByteArray::fromHex("0102030405060708090A0B0C"));
    const QString end = img.lines.takeLast();
    img.add(0xFFDC, QByteArray::fromHex("5402"));
    img.lines << end;
    return img;
}

// srec_cat's reading of `image` with the reader's own codes kept at
// 0xFFA0-0xFFAB (taken from `codesFrom`), as the 64 KiB memory of the reader.
inline QByteArray expectedFlash(const QString& image, const QString& codesFrom, const QString& outPath)
{
    QProcess p;
    p.start(QStringLiteral("srec_cat"),
            {"(", image, "-intel", "-exclude", "0xFFA0", "0xFFAC", codesFrom, "-intel", "-crop", "0xFFA0", "0xFFAC",
             ")", "-fill", "0xFF", "0x1100", "0x10000", "-o", outPath, "-binary"});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    QFile f(outPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpdateFixture : public testsupport::SessionFixture
{
protected:
    QTemporaryDir dir;
    linktest::PtyPair pty;
    QString present = dir.filePath("present.hex");
    QString dump = dir.filePath("flash.bin");
    QStringList console;

    void SetUp() override
    {
        ASSERT_TRUE(presentImage().save(present));
        QObject::connect(&comm, &TFormComm::ConsoleLine, &comm,
                         [this](const QString& line, quint32) { console << line.section('\t', 1); });
    }

    // reader-sim with the present image, over loopback TCP or a pty pair,
    // connected and identified (the start-up sequence stays on).
    bool startReader(bool serial, int protocol, QStringList args = {})
    {
        args << "--image" << present << "--dump" << dump;
        if (protocol == kProtocolOsdp)
            args << "--osdp";
        QString port;
        if (serial) {
            if (!pty.start() || !sim.start(QStringList{"--serial", pty.b} + args))
                return false;
            port = pty.a;
        } else {
            if (!sim.start(QStringList{"--tcp-server", "0"} + args))
                return false;
            port = sim.address();
        }
        if (!connectPort(port, protocol, 0, true))
            return false;
        // The port dialog of the reconnection after a good update: OK.
        comm.SetPortSelectorFactory(PresetPortChoice(port, 9600, protocol));
        return testsupport::waitUntil([&] { return identity.FirmwareVersion != kFirmwareUnknown && !comm.IsCommandPending(); }, 5000);
    }

    THexImage embedded(int protocol)
    {
        THexImage image;
        LoadEmbeddedHexImage(image, ReaderFirmwareResources().value(protocol));
        return image;
    }

    bool consoleHas(const QString& prefix) const
    {
        return std::any_of(console.begin(), console.end(), [&](const QString& l) { return l.startsWith(prefix); });
    }
};

} // namespace updatetest
