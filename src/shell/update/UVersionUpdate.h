#pragma once
// Software update check: compares the program's version with the version file
// on the download server, and on the user's word downloads the installer and
// starts it. The installer is started only when it came over HTTPS (plain HTTP
// only from a loopback address, for tests) and its detached Ed25519 signature
// "<installer>.sig" verifies against the public key of the settings.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class IniFile;
class QNetworkAccessManager;
class UserPrompts;

// Starts a downloaded installer. Tests substitute one that starts nothing.
class FileRunner
{
public:
    virtual ~FileRunner() = default;
    virtual bool RunFile(const QString& path) = 0;
};

// Opens the file with the desktop's "open" action.
class ShellFileRunner : public FileRunner
{
public:
    bool RunFile(const QString& path) override;
};

struct UpdateSettings
{
    static constexpr const char* kSection = "update";
    static constexpr const char* kDefaultServer = "https://www.torve.example";

    QString server = QString::fromLatin1(kDefaultServer); // scheme, host and optional port
    QString publicKey; // Ed25519 public key of the installer signatures, base64 or hex

    void load(const IniFile& ini);
    void save(IniFile& ini) const;
};

class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    enum State { NewerAvailable = 0, UpToDate = 1, CheckFailed = 2 };

    static constexpr int kAutoCheckDelayMs = 1000;
    static constexpr int kDefaultTimeoutMs = 15000;
    static constexpr qint64 kMaxVersionFileBytes = 4096;
    static constexpr qint64 kMaxInstallerBytes = qint64(1) << 30;

    UpdateChecker(UserPrompts& prompts, FileRunner& runner, QObject* parent = nullptr);
    ~UpdateChecker() override;

    void setSettings(const UpdateSettings& settings) { m_settings = settings; }
    const UpdateSettings& settings() const { return m_settings; }
    // The program's FileVersion text ("3.63").
    void setProgramVersion(const QString& version) { m_programVersion = version; }
    // Name of the program file without extension; names the files on the server.
    void setProgramName(const QString& name) { m_programName = name; }
    // Bound of each request without progress.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    QString VersionFileName() const;   // "Tessaro_vn.txt"
    QString InstallerFileName() const; // "Tessaro-install.msi"

    // Verbose: from the menu, every outcome is shown. Otherwise (the automatic
    // check) only a found update and what follows from it are shown.
    void CheckForUpdate(bool verbose);
    int GetUpdateState();
    QString FetchVersionText();
    // Saves the server file named like `localPath` to it; also fetches the
    // file's signature for InstallerTrusted.
    bool DownloadFile(const QString& localPath);
    // The last download to `path` came over a trusted transport and the file
    // now at `path` matches its signature.
    bool InstallerTrusted(const QString& path) const;
    bool RunFile(const QString& path) { return m_runner.RunFile(path); }
    // Where the last accepted update put the installer: a folder of its own
    // below the temporary folder that only this user may write, so nobody can
    // swap the file between its check and its start. Empty before that.
    QString LastInstallerPath() const { return m_installerPath; }

    // Fires once, kAutoCheckDelayMs after it is started, and runs the quiet check.
    void StartAutoUpdateTimer() { AutoUpdateTimer.start(); }
    QTimer AutoUpdateTimer;

    // major * 100 + minor of a "%d.%d" text; -1 when the text has no such form,
    // a part is negative or the number does not fit an int.
    static int VersionNumber(const QString& text);
    static bool TransportTrusted(const QUrl& url);
    static bool VerifySignature(const QByteArray& data, const QByteArray& signature, const QString& publicKey);

signals:
    // The installer was started: the program should end now.
    void quitRequested();

private:
    struct Fetched
    {
        bool ok = false;
        QByteArray body;
        QUrl finalUrl;
    };
    Fetched fetch(const QString& fileName, qint64 maxBytes);
    QUrl fileUrl(const QString& fileName) const;

    UserPrompts& m_prompts;
    FileRunner& m_runner;
    QNetworkAccessManager* m_net;
    UpdateSettings m_settings;
    QString m_programVersion;
    QString m_programName = QStringLiteral("Tessaro");
    int m_timeoutMs = kDefaultTimeoutMs;

    // What the last download brought, for InstallerTrusted.
    QString m_installerPath;
    QString m_downloadPath;
    bool m_downloadTrusted = false;
    QByteArray m_downloadSignature;
};
