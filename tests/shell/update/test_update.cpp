// The update check against an HTTP server on 127.0.0.1 that the test runs
// in-process; the installer is "started" by a recording runner.
#include "IniFile.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "UVersionUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>
#include <gtest/gtest.h>
#include <sodium.h>

namespace {

// Serves fixed responses by path, one request per connection.
class TestHttpServer : public QObject
{
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray location; // for 302
    };
    QHash<QByteArray, Response> files;
    QList<QByteArray> requested;

    TestHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void put(const QString& name, const QByteArray& body, int status = 200)
    {
        files.insert("/uploads/Software/" + name.toLatin1(), {status, body, {}});
    }

private:
    void serve(QTcpSocket* s)
    {
        QByteArray& buf = m_pending[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n"))
            return;
        const QByteArray path = buf.split(' ').value(1);
        m_pending.remove(s);
        requested << path;
        const auto it = files.constFind(path);
        Response r = it == files.cend() ? Response{404, "missing", {}} : *it;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " X") + "\r\n";
        if (!r.location.isEmpty())
            head += "Location: " + r.location + "\r\n";
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n";
        s->write(head + r.body);
        s->disconnectFromHost();
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

struct RecordingRunner : FileRunner
{
    QStringList started;
    bool result = true;
    bool RunFile(const QString& path) override
    {
        started << path;
        return result;
    }
};

struct KeyPair
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    KeyPair()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
    }
    QString publicBase64() const { return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64()); }
    QByteArray sign(const QByteArray& data) const
    {
        QByteArray sig(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()), data.size(), sk);
        return sig;
    }
};

class UpdateCheck : public ::testing::Test
{
protected:
    TestHttpServer server;
    ScriptedPrompts prompts;
    RecordingRunner runner;
    KeyPair keys;
    UpdateChecker checker{prompts, runner};
    // A program name of its own keeps parallel tests off each other's temp files.
    QString name = QStringLiteral("T") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QByteArray installer = QByteArray("installer payload ") + QByteArray(5000, 'x');
    bool quit = false;

    void SetUp() override
    {
        UpdateSettings s;
        s.server = server.base();
        s.publicKey = keys.publicBase64();
        checker.setSettings(s);
        checker.setProgramName(name);
        checker.setProgramVersion(QStringLiteral("3.63"));
        checker.setTimeoutMs(3000);
        QObject::connect(&checker, &UpdateChecker::quitRequested, [this] { quit = true; });
    }
    void TearDown() override
    {
        if (!installerPath().isEmpty())
            QDir(QFileInfo(installerPath()).absolutePath()).removeRecursively();
    }
    QString installerPath() const { return checker.LastInstallerPath(); }
    void offerUpdate(const QByteArray& signature)
    {
        server.put(name + "_vn.txt", "3.64\r\n");
        server.put(name + "-install.msi", installer);
        if (!signature.isNull())
            server.put(name + "-install.msi.sig", signature);
        prompts.answers.enqueue(UserPrompts::Answer::Yes);
    }
};

TEST_F(UpdateCheck, StateFollowsServerVersionText)
{
    const struct
    {
        const char* own;
        QByteArray served; // null: no version file
        int state;
    } rows[] = {
        {"3.63", "3.64", UpdateChecker::NewerAvailable},
        {"3.63", "  3.64 \r\n", UpdateChecker::NewerAvailable},
        {"3.63", "3.63", UpdateChecker::UpToDate},
        {"3.63", "3.62", UpdateChecker::UpToDate},
        {"3.63", "3.100", UpdateChecker::NewerAvailable}, // 3*100+100
        {"3.63", "4", UpdateChecker::CheckFailed},
        {"3.63", "garbage", UpdateChecker::CheckFailed},
        {"3.63", QByteArray(), UpdateChecker::CheckFailed},
        {"1.0.0.0", "1.1", UpdateChecker::NewerAvailable},
        {"nonsense", "3.64", UpdateChecker::CheckFailed},
        // No version a server may send wraps around: too large or negative fails the check.
        {"3.63", "21474836.47", UpdateChecker::NewerAvailable}, // the largest number there is
        {"3.63", "21474836.48", UpdateChecker::CheckFailed},
        {"3.63", "21474837.0", UpdateChecker::CheckFailed},
        {"3.63", "-21474837.0", UpdateChecker::CheckFailed},
        {"3.63", "3.-5", UpdateChecker::CheckFailed},
        {"21474837.0", "3.64", UpdateChecker::CheckFailed},
    };
    for (const auto& r : rows) {
        server.files.clear();
        if (!r.served.isNull())
            server.put(name + "_vn.txt", r.served);
        checker.setProgramVersion(QString::fromLatin1(r.own));
        EXPECT_EQ(checker.GetUpdateState(), r.state) << r.own << " vs " << r.served.constData();
    }
    EXPECT_TRUE(server.requested.contains("/uploads/Software/" + name.toLatin1() + "_vn.txt"));
}

TEST_F(UpdateCheck, VersionFileFollowsRedirect)
{
    server.files.insert("/uploads/Software/" + name.toLatin1() + "_vn.txt", {302, {}, "/moved/vn.txt"});
    server.files.insert("/moved/vn.txt", {200, "3.70\n", {}});
    EXPECT_EQ(checker.FetchVersionText(), QStringLiteral("3.70"));
}

TEST_F(UpdateCheck, MessagesOfVerboseAndAutomaticCheck)
{
    server.put(name + "_vn.txt", "3.63");
    checker.CheckForUpdate(false);
    EXPECT_TRUE(prompts.shown.isEmpty());
    checker.CheckForUpdate(true);
    EXPECT_EQ(prompts.texts(), QStringList{"Software is up to date"});

    prompts.shown.clear();
    server.put(name + "_vn.txt", "4");
    checker.CheckForUpdate(false);
    EXPECT_TRUE(prompts.shown.isEmpty());
    checker.CheckForUpdate(true);
    EXPECT_EQ(prompts.texts(), QStringList{"Error: software update check failed"});
    EXPECT_EQ(prompts.shown[0].icon, UserPrompts::Icon::Error);
}

TEST_F(UpdateCheck, UnreachableServerIsSilentWhenAutomatic)
{
    // A port that was just free: nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    UpdateSettings s = checker.settings();
    s.server = QStringLiteral("http://127.0.0.1:%1").arg(port);
    checker.setSettings(s);

    checker.StartAutoUpdateTimer();
    EXPECT_TRUE(checker.AutoUpdateTimer.isSingleShot());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !checker.AutoUpdateTimer.isActive(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_EQ(checker.GetUpdateState(), UpdateChecker::CheckFailed);
}

TEST_F(UpdateCheck, SignedInstallerIsStartedAndProgramEnds)
{
    offerUpdate(keys.sign(installer));
    checker.CheckForUpdate(false);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "Software update available.\nDo you want to download and install it?");
    EXPECT_EQ(prompts.shown[0].buttons, UserPrompts::Buttons::YesNo);
    ASSERT_EQ(runner.started, QStringList{installerPath()});
    EXPECT_TRUE(quit);
    // In a folder of its own below the temporary folder, writable by this user only.
    const QFileInfo folder(QFileInfo(installerPath()).absolutePath());
    EXPECT_EQ(QFileInfo(folder.absolutePath()).canonicalFilePath(), QFileInfo(QDir::tempPath()).canonicalFilePath());
    EXPECT_EQ(QFileInfo(installerPath()).fileName(), checker.InstallerFileName());
    EXPECT_FALSE(folder.permission(QFile::WriteGroup));
    EXPECT_FALSE(folder.permission(QFile::WriteOther));
    QFile f(installerPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), installer);
}

TEST_F(UpdateCheck, SignatureAsBase64TextIsAccepted)
{
    offerUpdate(keys.sign(installer).toBase64() + "\n");
    checker.CheckForUpdate(true);
    EXPECT_EQ(runner.started.size(), 1);
}

TEST_F(UpdateCheck, UnverifiedInstallerIsNotStarted)
{
    KeyPair other;
    QByteArray tampered = installer;
    tampered[3] = 'X';
    const struct
    {
        const char* what;
        QByteArray signature; // null: no signature file
        QString key;
    } rows[] = {
        {"tampered installer", keys.sign(tampered), {}},
        {"no signature file", QByteArray(), {}},
        {"signed with another key", other.sign(installer), {}},
        {"truncated signature", keys.sign(installer).left(40), {}},
        {"no key in the settings", keys.sign(installer), QStringLiteral(" ")},
        {"key of the wrong length", keys.sign(installer), QStringLiteral("AAAA")},
    };
    for (const auto& r : rows) {
        server.files.clear();
        prompts.shown.clear();
        if (!r.key.isEmpty()) {
            UpdateSettings s = checker.settings();
            s.publicKey = r.key;
            checker.setSettings(s);
        }
        offerUpdate(r.signature);
        checker.CheckForUpdate(false);
        EXPECT_TRUE(runner.started.isEmpty()) << r.what;
        EXPECT_FALSE(quit) << r.what;
        EXPECT_EQ(prompts.texts().value(1), "Error: failed to install software update") << r.what;
        EXPECT_FALSE(installerPath().isEmpty()) << r.what;
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(installerPath()).absolutePath())) << r.what;
    }
}

TEST_F(UpdateCheck, InstallerThatCannotBeStarted)
{
    runner.result = false;
    offerUpdate(keys.sign(installer));
    checker.CheckForUpdate(false);
    EXPECT_EQ(runner.started.size(), 1);
    EXPECT_FALSE(quit);
    EXPECT_EQ(prompts.texts().value(1), "Error: failed to install software update");
}

TEST_F(UpdateCheck, DeclinedOrFailedDownload)
{
    offerUpdate(keys.sign(installer));
    prompts.answers.clear(); // No
    checker.CheckForUpdate(true);
    EXPECT_FALSE(server.requested.contains("/uploads/Software/" + name.toLatin1() + "-install.msi"));
    EXPECT_EQ(prompts.shown.size(), 1);

    prompts.shown.clear();
    server.files.remove("/uploads/Software/" + name.toLatin1() + "-install.msi");
    prompts.answers.enqueue(UserPrompts::Answer::Yes);
    checker.CheckForUpdate(true);
    EXPECT_EQ(prompts.texts().value(1), "Error: failed to download software update");
    EXPECT_TRUE(runner.started.isEmpty());
}

TEST(UpdateTransport, OnlyHttpsOrLoopbackHttpIsTrusted)
{
    const struct
    {
        const char* url;
        bool trusted;
    } rows[] = {
        {"https://downloads.example.com/uploads/Software/x.msi", true},
        {"HTTPS://downloads.example.com/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.5.5.5/x", true},
        {"http://[::1]:81/x", true},
        {"http://localhost/x", false},
        {"http://192.0.2.10/x", false},
        {"http://downloads.example.com/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///tmp/x", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(UpdateChecker::TransportTrusted(QUrl(QString::fromLatin1(r.url))), r.trusted) << r.url;
}

TEST(UpdateSettingsFile, ServerAndKeyRoundTrip)
{
    IniFile ini;
    UpdateSettings defaults;
    defaults.load(ini);
    EXPECT_EQ(defaults.server, QString::fromLatin1(UpdateSettings::kDefaultServer));
    EXPECT_TRUE(defaults.publicKey.isEmpty());

    UpdateSettings s;
    s.server = QStringLiteral("https://files.example.net:8443");
    s.publicKey = QStringLiteral("abc=");
    s.save(ini);
    UpdateSettings back;
    back.load(ini);
    EXPECT_EQ(back.server, s.server);
    EXPECT_EQ(back.publicKey, s.publicKey);
}

TEST(UpdateSettingsFile, BadServerAddressFailsTheCheck)
{
    ScriptedPrompts prompts;
    RecordingRunner runner;
    UpdateChecker checker(prompts, runner);
    checker.setProgramVersion(QStringLiteral("1.0"));
    for (const char* server : {"", "not a url", "ftp://127.0.0.1", "http://"}) {
        UpdateSettings s;
        s.server = QString::fromLatin1(server);
        checker.setSettings(s);
        EXPECT_EQ(checker.GetUpdateState(), UpdateChecker::CheckFailed) << server;
    }
}

} // namespace
