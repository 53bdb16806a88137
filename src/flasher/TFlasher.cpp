#include "TFlasher.h"

#include "IniFile.h"
#include "UserPrompts.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>

const QStringList TFlasher::kBaudList = {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")};

namespace {
const QString kSection = QStringLiteral("settings");
}

QString FlasherSettingsPath(const QString& programPath)
{
    const QFileInfo fi(programPath);
    const QString name = fi.completeBaseName() + QStringLiteral(".ini");
    const QString beside = fi.dir().filePath(name);
    const QFileInfo dirInfo(fi.absolutePath());
    const QFileInfo fileInfo(beside);
    // A program installed with the system's packages lies below /usr: no place
    // for a user's settings, even when root runs it.
    const bool systemFolder = fi.absolutePath().startsWith(QLatin1String("/usr/"));
    if (!systemFolder && dirInfo.isWritable() && (!fileInfo.exists() || fileInfo.isWritable()))
        return beside;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/")
           + fi.completeBaseName() + QLatin1Char('/') + name;
}

TFlasherSettings ReadFlasherSettings(const QString& path, const QString& firstPort)
{
    return ReadFlasherSettings(IniFile(path), firstPort);
}

TFlasherSettings ReadFlasherSettings(const IniFile& ini, const QString& firstPort)
{
    TFlasherSettings s;
    s.comport = ini.readString(kSection, QStringLiteral("comport"), firstPort);
    s.baudrate = ini.readString(kSection, QStringLiteral("baudrate"), TFlasher::kBaudList.first());
    s.file = ini.readString(kSection, QStringLiteral("file"));
    s.left = ini.readInteger(kSection, QStringLiteral("left"), -1);
    s.top = ini.readInteger(kSection, QStringLiteral("top"), -1);
    return s;
}

bool WriteFlasherSettings(const QString& path, const TFlasherSettings& s)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    IniFile ini(path);
    ini.writeString(kSection, QStringLiteral("comport"), s.comport);
    ini.writeString(kSection, QStringLiteral("baudrate"), s.baudrate);
    ini.writeString(kSection, QStringLiteral("file"), s.file);
    ini.writeInteger(kSection, QStringLiteral("left"), s.left);
    ini.writeInteger(kSection, QStringLiteral("top"), s.top);
    return ini.save();
}

QString ShortenFileName(const QString& path, int maxWidth, const std::function<int(const QString&)>& width)
{
    const QString native = QDir::toNativeSeparators(path);
    const int cut = native.lastIndexOf(QDir::separator());
    if (cut < 0)
        return native;
    QString folder = native.left(cut);
    const QString file = native.mid(cut + 1);
    QString text = native;
    while (width(text) > maxWidth && !folder.isEmpty()) {
        folder.chop(1);
        text = folder + QStringLiteral("...") + QDir::separator() + file;
    }
    return text;
}

QStringList FlasherPortList()
{
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    ports.sort();
    return ports;
}

TFlasher::TFlasher(UserPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_session(std::make_unique<TBslSession>(&m_port, TBslProfile::flasher(), &prompts))
{
    connect(m_session.get(), &TBslSession::logLine, this, &TFlasher::logLine);
    connect(m_session.get(), &TBslSession::busyChanged, this, &TFlasher::busyChanged);
    connect(m_session.get(), &TBslSession::progressRange, this, &TFlasher::progressRange);
    connect(m_session.get(), &TBslSession::progressValue, this, &TFlasher::progressValue);
    connect(m_session.get(), &TBslSession::downloadRunning, this, [this](bool on) {
        emit progressVisible(on);
        emit statusText(on ? QStringLiteral("Downloading, please wait ...") : QString());
    });
    connect(&m_port, &BytePort::failed, this, &TFlasher::stateChanged);
}

TFlasher::~TFlasher() = default;

void TFlasher::applyCommandLine(const TFlasherCommandLine& cl, QStringList& portList)
{
    if (!cl.port.isEmpty()) {
        portText.clear();
        for (const QString& p : portList)
            if (p.compare(cl.port, Qt::CaseInsensitive) == 0)
                portText = p;
        // A device the system's list does not show (a pty, a port that came
        // later) is still usable when it exists.
        if (portText.isEmpty() && cl.port.startsWith(QLatin1Char('/')) && QFileInfo::exists(cl.port)) {
            portList << cl.port;
            portText = cl.port;
        }
    }
    if (!cl.baud.isEmpty())
        baudText = kBaudList.contains(cl.baud) ? cl.baud : QString();
    if (cl.automatic)
        automatic = true;
    if (cl.fileGiven)
        fileName = cl.file;
    if (cl.codesPanel) {
        codesPanel = true;
        downloadCodes = true;
        codes = cl.codes;
    }
}

// ---- image ---------------------------------------------------------------------------

bool TFlasher::LoadImage()
{
    m_fileValid = !fileName.isEmpty() && LoadHexImage(m_image, fileName);
    emit stateChanged();
    return m_fileValid;
}

bool TFlasher::BrowseTo(const QString& path)
{
    THexImage img;
    if (!LoadHexImage(img, path)) {
        m_fileValid = false;
        m_prompts.error(QStringLiteral("Invalid firmware file"));
        emit stateChanged();
        return false;
    }
    m_image = img;
    fileName = img.sourceName;
    m_fileValid = true;
    emit stateChanged();
    return true;
}

void TFlasher::WriteCodesIfShown()
{
    if (codesPanel)
        WriteCodesIntoImage(m_image.lines, codes);
}

bool TFlasher::SaveImageAs(const QString& path)
{
    WriteCodesIfShown();
    if (!SaveHexImage(m_image.lines, path)) {
        m_prompts.error(QStringLiteral("Unable to write to %1").arg(path));
        return false;
    }
    m_prompts.ask(QStringLiteral("Saved %1").arg(path), UserPrompts::Buttons::Ok, UserPrompts::Icon::None);
    return true;
}

bool TFlasher::DoReadCodesFile()
{
    const bool ok = ReadCodesFromImage(m_image.lines, codes);
    emit stateChanged();
    return ok;
}

// ---- run --------------------------------------------------------------------------------

bool TFlasher::OpenPort()
{
    if (m_port.portName() != portText)
        m_port.setPortName(portText);
    if (m_port.isOpen())
        return true;
    m_port.setBaudRate(9600);
    m_port.setParity(BytePort::Parity::None);
    if (portText.isEmpty() || !m_port.open()) {
        emit statusText(QString());
        QString text = QStringLiteral("Error: could not open communication port ") + portText;
        if (const QString hint = portText.isEmpty() ? QString() : m_port.openFailureHint(); !hint.isEmpty())
            text += QLatin1Char('\n') + hint;
        m_prompts.error(text);
        emit stateChanged();
        return false;
    }
    m_session->portOpened();
    emit stateChanged();
    return true;
}

void TFlasher::ClosePort()
{
    m_port.close();
    emit stateChanged();
}

int TFlasher::wantedBaud() const
{
    bool ok = false;
    const int b = baudText.toInt(&ok);
    return ok ? b : m_port.baudRate();
}

int TFlasher::Run()
{
    m_runResult = 0;
    if (!m_fileValid) {
        m_runResult = kResultNoImage;
        ClosePort();
        return m_runResult;
    }
    if (!OpenPort()) {
        m_runResult = kResultPortFailed;
        ClosePort();
        return m_runResult;
    }
    emit busyChanged(true);
    TBslSession::RunOptions o;
    o.image = &m_image.lines;
    o.downloadCodes = downloadCodes;
    o.wantedBaud = wantedBaud();
    o.automatic = automatic;
    o.beforeDownload = [this] { WriteCodesIfShown(); };
    const auto outcome = m_session->Run(o);
    emit busyChanged(false);
    emit progressVisible(false);
    if (outcome == TBslSession::RunOutcome::Declined) {
        emit statusText(QString());
        ClosePort();
        m_runResult = -1;
        return m_runResult;
    }
    m_runResult = m_session->resultCode();
    const QString text = BslResultText(m_runResult);
    emit statusText(text);
    if (m_runResult == 0) {
        if (!automatic)
            m_prompts.information(text);
    } else {
        m_prompts.error(text);
    }
    ClosePort();
    return m_runResult;
}

void TFlasher::Cancel()
{
    if (!m_port.isOpen())
        return;
    m_session->requestCancel();
    emit stateChanged();
}

// ---- debug panel ---------------------------------------------------------------------------

bool TFlasher::needPort()
{
    if (m_port.isOpen())
        return true;
    m_prompts.error(QStringLiteral("Error: port not open"));
    return false;
}

void TFlasher::DebugGetVersion()
{
    if (!needPort())
        return;
    if (m_session->RequestVersion())
        m_prompts.information(QStringLiteral("Current firmware version v%1").arg(m_session->version()));
    else
        m_prompts.error(QStringLiteral("Error: failed to get firmware version"));
}

void TFlasher::DebugGetPwd()
{
    if (!needPort())
        return;
    if (!m_session->RequestPassword())
        m_prompts.error(QStringLiteral("Error: failed to get password"));
    emit stateChanged();
}

void TFlasher::DebugGetCC()
{
    if (!needPort())
        return;
    if (!m_session->RequestCustcode()) {
        m_prompts.error(QStringLiteral("Error: failed to get custcodes"));
        return;
    }
    codes = DecodeReaderCodes(m_session->readerCodeText());
    emit stateChanged();
    m_prompts.information(QStringLiteral("CF=%1, DF=%2, GF=%3").arg(codes.cf).arg(codes.df).arg(codes.gf));
}

void TFlasher::DebugInvokeBsl()
{
    if (!needPort())
        return;
    m_session->log(QStringLiteral("msp: invoke bootloader"));
    bool ok = false;
    if (m_session->loaderMode()) {
        if (m_reanimator) {
            m_reanimator->ReanimateBootloader(m_port, [this](const QString& t) { m_session->log(t); });
            ok = m_port.isOpen();
        }
    } else {
        ok = m_session->InvokeBootloader();
    }
    emit stateChanged();
    if (!ok)
        m_prompts.error(QStringLiteral("Error: failed to start bootloader"));
}

void TFlasher::DebugSendPwd()
{
    if (!needPort())
        return;
    if (!m_session->StepPassword(m_session->passwordText()))
        m_prompts.error(QStringLiteral("Error: failed to send password"));
}

void TFlasher::DebugSetBaud()
{
    if (!needPort())
        return;
    const int index = int(kBaudList.indexOf(baudText));
    const int baud = index == 1 ? 19200 : index == 2 ? 38400 : 9600;
    if (!m_session->StepBaud(baud))
        m_prompts.error(QStringLiteral("Error: failed to change baudrate"));
}

void TFlasher::DebugEraseMain()
{
    if (!needPort())
        return;
    if (!m_session->StepErase())
        m_prompts.error(QStringLiteral("Error: failed to erase"));
}

void TFlasher::DebugMassErase()
{
    if (!needPort())
        return;
    if (!m_session->StepMassErase())
        m_prompts.error(QStringLiteral("Error: failed to erase"));
}

void TFlasher::DebugDownload()
{
    if (!needPort())
        return;
    m_session->StepDownload(m_image.lines, downloadCodes);
    emit progressVisible(false);
}

void TFlasher::DebugRunAppl()
{
    if (!needPort())
        return;
    m_session->StepStart();
}

void TFlasher::DebugReadData(const QString& addrText, const QString& lenText)
{
    bool okA = false, okL = false;
    const int addr = addrText.trimmed().toInt(&okA, 16);
    const int len = lenText.trimmed().toInt(&okL, 16);
    if (!okA || !okL || addr < 0 || addr > 0xFFFF || len < 1 || len > 250)
        return;
    if (!needPort())
        return;
    m_session->ReadMemory(uint16_t(addr), len);
}
