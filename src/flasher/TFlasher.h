#pragma once
// Borrik's work without its window: the image, the codes, the port and the
// session, the run with its results and every single step of the debug panel.
// The window (and the batch mode) only show what this reports.

#include "BslSession.h"
#include "FlasherCommandLine.h"
#include "SerialBytePort.h"
#include "UCustCodeBlock.h"
#include "UIntelHex.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class IniFile;
class UserPrompts;

enum FlasherResult : int { kResultNoImage = 98, kResultPortFailed = 99 };

struct TFlasherSettings
{
    QString comport;
    QString baudrate;
    QString file;
    int left = -1; // -1: centre the window
    int top = -1;
};

// The settings file beside the program, or in the user's configuration folder
// when the program's folder is not writable.
QString FlasherSettingsPath(const QString& programPath);
TFlasherSettings ReadFlasherSettings(const QString& path, const QString& firstPort);
TFlasherSettings ReadFlasherSettings(const IniFile& ini, const QString& firstPort);
bool WriteFlasherSettings(const QString& path, const TFlasherSettings& s);

// "…/" shortening of a path to `maxWidth`; the file name itself is never cut.
QString ShortenFileName(const QString& path, int maxWidth, const std::function<int(const QString&)>& width);

// Serial device paths of this machine, sorted.
QStringList FlasherPortList();

class TFlasher : public QObject
{
    Q_OBJECT
public:
    static const QStringList kBaudList; // "9600", "19200", "38400"

    explicit TFlasher(UserPrompts& prompts, QObject* parent = nullptr);
    ~TFlasher() override;

    // ---- state shown by the window ----------------------------------------------
    QString portText;         // editPort
    QString baudText = QStringLiteral("9600"); // editBaud
    QString fileName;
    bool automatic = false;
    bool codesPanel = false;
    bool downloadCodes = false; // chkCCODES
    TCustCodes codes;
    const THexImage& image() const { return m_image; }
    bool fileValid() const { return m_fileValid; }
    int runResult() const { return m_runResult; }
    bool portOpen() const { return m_port.isOpen(); }
    bool idle() const { return !m_port.isOpen(); }
    TBslSession& session() { return *m_session; }
    SerialBytePort& port() { return m_port; }

    void applyCommandLine(const TFlasherCommandLine& cl, QStringList& portList);

    // ---- image ---------------------------------------------------------------------
    bool LoadImage();                         // the file name again from disk
    bool BrowseTo(const QString& path);       // "Invalid firmware file" when it fails
    bool SaveImageAs(const QString& path);    // codes in, then the lines out
    bool DoReadCodesFile();
    void WriteCodesIfShown();

    // ---- run -----------------------------------------------------------------------
    bool OpenPort();  // error box on failure
    void ClosePort();
    // The whole run; returns the result code (98, 99 or the session's). A run
    // the user declined gives -1 and shows nothing.
    int Run();
    int exitCode() const { return automatic && m_runResult == 0 ? 1 : 0; }
    void Cancel();

    // ---- debug panel ------------------------------------------------------------------
    void DebugGetVersion();
    void DebugGetPwd();
    void DebugGetCC();
    void DebugInvokeBsl();
    void DebugSendPwd();
    void DebugSetBaud();
    void DebugEraseMain();
    void DebugMassErase();
    void DebugDownload();
    void DebugRunAppl();
    void DebugReadData(const QString& addrText, const QString& lenText);

    void setReanimator(BootloaderReanimator* r)
    {
        m_reanimator = r;
        m_session->setReanimator(r);
    }

signals:
    void stateChanged();
    void statusText(const QString& text);
    void logLine(const QString& line);
    void busyChanged(bool busy);
    void progressRange(int maximum);
    void progressValue(int value);
    void progressVisible(bool visible);

private:
    bool needPort();
    int wantedBaud() const;

    UserPrompts& m_prompts;
    SerialBytePort m_port;
    std::unique_ptr<TBslSession> m_session;
    THexImage m_image;
    bool m_fileValid = false;
    int m_runResult = 0;
    BootloaderReanimator* m_reanimator = nullptr;
};
