#include "UVersionUpdate.h"

#include "CFunctions.h"
#include "IniFile.h"
#include "UTools.h"
#include "UserPrompts.h"

#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sodium.h>

#include <limits>

namespace {

const QString kServerPath = QStringLiteral("/uploads/Software/");

QByteArray decodeKey(const QString& text)
{
    const QByteArray t = text.trimmed().toLatin1();
    if (t.size() == 2 * crypto_sign_PUBLICKEYBYTES) {
        const QByteArray hex = QByteArray::fromHex(t);
        if (hex.size() == crypto_sign_PUBLICKEYBYTES && hex.toHex().compare(t, Qt::CaseInsensitive) == 0)
            return hex;
    }
    auto b64 = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
    if (b64 && b64.decoded.size() == crypto_sign_PUBLICKEYBYTES)
        return b64.decoded;
    return {};
}

// A signature file holds the 64 signature bytes, raw or as base64 text.
QByteArray decodeSignature(const QByteArray& file)
{
    if (file.size() == crypto_sign_BYTES)
        return file;
    auto b64 = QByteArray::fromBase64Encoding(file.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (b64 && b64.decoded.size() == crypto_sign_BYTES)
        return b64.decoded;
    return {};
}

// The hourglass while the installer comes in.
class BusyCursor
{
public:
    BusyCursor()
        : m_on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_on;
};

} // namespace

bool ShellFileRunner::RunFile(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void UpdateSettings::load(const IniFile& ini)
{
    server = ini.readString(QLatin1String(kSection), QStringLiteral("server"), QString::fromLatin1(kDefaultServer));
    publicKey = ini.readString(QLatin1String(kSection), QStringLiteral("publickey"), {});
}

void UpdateSettings::save(IniFile& ini) const
{
    ini.writeString(QLatin1String(kSection), QStringLiteral("server"), server);
    ini.writeString(QLatin1String(kSection), QStringLiteral("publickey"), publicKey);
}

UpdateChecker::UpdateChecker(UserPrompts& prompts, FileRunner& runner, QObject* parent)
    : QObject(parent), m_prompts(prompts), m_runner(runner), m_net(new QNetworkAccessManager(this))
{
    // Redirects are followed, to HTTPS as well, but never from HTTPS back to HTTP.
    m_net->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    AutoUpdateTimer.setInterval(kAutoCheckDelayMs);
    AutoUpdateTimer.setSingleShot(true);
    connect(&AutoUpdateTimer, &QTimer::timeout, this, [this] { CheckForUpdate(false); });
}

UpdateChecker::~UpdateChecker() = default;

QString UpdateChecker::VersionFileName() const
{
    return m_programName + QStringLiteral("_vn.txt");
}

QString UpdateChecker::InstallerFileName() const
{
    return m_programName + QStringLiteral("-install.msi");
}

int UpdateChecker::VersionNumber(const QString& text)
{
    qint32 major = 0;
    qint32 minor = 0;
    if (ScanFormat(text, QStringLiteral("%d.%d"), {&major, &minor}) < 2)
        return -1;
    // A server's text is outside input: negative parts or a number beyond int
    // are no version, rather than a wrapped one that might read as newer.
    if (major < 0 || minor < 0)
        return -1;
    const qint64 number = qint64(major) * 100 + minor;
    return number <= std::numeric_limits<int>::max() ? int(number) : -1;
}

bool UpdateChecker::TransportTrusted(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

bool UpdateChecker::VerifySignature(const QByteArray& data, const QByteArray& signature, const QString& publicKey)
{
    if (sodium_init() < 0)
        return false;
    const QByteArray key = decodeKey(publicKey);
    const QByteArray sig = decodeSignature(signature);
    if (key.isEmpty() || sig.isEmpty())
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

QUrl UpdateChecker::fileUrl(const QString& fileName) const
{
    QUrl base(m_settings.server.trimmed());
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    base.setPath(kServerPath + fileName);
    return base;
}

UpdateChecker::Fetched UpdateChecker::fetch(const QString& fileName, qint64 maxBytes)
{
    Fetched result;
    const QUrl url = fileUrl(fileName);
    if (url.isEmpty())
        return result;
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply* reply = m_net->get(request);
    bool tooLarge = false;
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && !tooLarge && status == 200) {
        result.body = reply->readAll();
        result.finalUrl = reply->url();
        result.ok = result.body.size() <= maxBytes;
    }
    reply->deleteLater();
    return result;
}

QString UpdateChecker::FetchVersionText()
{
    const Fetched f = fetch(VersionFileName(), kMaxVersionFileBytes);
    if (!f.ok)
        return {};
    return QString::fromUtf8(f.body).trimmed();
}

int UpdateChecker::GetUpdateState()
{
    try {
        const int own = VersionNumber(m_programVersion);
        if (own < 0)
            return CheckFailed;
        const QString text = FetchVersionText();
        if (text.isEmpty())
            return CheckFailed;
        const int server = VersionNumber(text);
        if (server < 0)
            return CheckFailed;
        return own < server ? NewerAvailable : UpToDate;
    } catch (const std::exception&) {
        return CheckFailed;
    }
}

bool UpdateChecker::DownloadFile(const QString& localPath)
{
    m_downloadPath.clear();
    m_downloadTrusted = false;
    m_downloadSignature.clear();

    const QString name = QFileInfo(localPath).fileName();
    if (name.isEmpty())
        return false;
    BusyCursor busy;
    const Fetched file = fetch(name, kMaxInstallerBytes);
    if (!file.ok)
        return false;
    QSaveFile out(localPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(file.body) != file.body.size() || !out.commit())
        return false;

    m_downloadPath = QFileInfo(localPath).absoluteFilePath();
    m_downloadTrusted = TransportTrusted(file.finalUrl);
    // A missing signature is not a failed download; the installer simply
    // will not be started.
    const Fetched sig = fetch(name + QStringLiteral(".sig"), 4096);
    if (sig.ok)
        m_downloadSignature = sig.body;
    return true;
}

bool UpdateChecker::InstallerTrusted(const QString& path) const
{
    if (!m_downloadTrusted || m_downloadSignature.isEmpty()
        || QFileInfo(path).absoluteFilePath() != m_downloadPath)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return VerifySignature(file.readAll(), m_downloadSignature, m_settings.publicKey);
}

void UpdateChecker::CheckForUpdate(bool verbose)
{
    switch (GetUpdateState()) {
    case NewerAvailable: {
        if (!m_prompts.yesNo(QStringLiteral("Software update available.\nDo you want to download and install it?")))
            return;
        // The installer outlives the program, so its folder stays.
        QTemporaryDir folder(TempFolder() + m_programName + QStringLiteral("-update-XXXXXX"));
        folder.setAutoRemove(false);
        const QString path = folder.isValid() ? folder.filePath(InstallerFileName()) : QString();
        m_installerPath = path;
        if (path.isEmpty() || !DownloadFile(path)) {
            if (folder.isValid())
                folder.remove();
            m_prompts.error(QStringLiteral("Error: failed to download software update"));
            return;
        }
        const bool trusted = InstallerTrusted(path);
        if (trusted && RunFile(path)) {
            emit quitRequested();
            return;
        }
        if (!trusted)
            folder.remove(); // never leave an unverified installer lying around
        m_prompts.error(QStringLiteral("Error: failed to install software update"));
        return;
    }
    case UpToDate:
        if (verbose)
            m_prompts.information(QStringLiteral("Software is up to date"));
        return;
    default:
        if (verbose)
            m_prompts.error(QStringLiteral("Error: software update check failed"));
        return;
    }
}
