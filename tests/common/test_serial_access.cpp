// The explanation for a serial device that refused to open: from the node's
// owner, group and mode, for a user who is not root (tests may run as root).
#include "SerialAccess.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Node
{
    QTemporaryDir dir;
    QString path = dir.filePath("ttyUSB0");
    gid_t gid = 0;
    QString group;

    // A file standing in for the device node, with the group a serial
    // device has where that can be set (root), else the user's own.
    explicit Node(mode_t mode)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.close();
        const struct group* dialout = ::getgrnam("dialout");
        if (::geteuid() == 0 && dialout)
            (void)::chown(QFile::encodeName(path).constData(), 0, dialout->gr_gid);
        ::chmod(QFile::encodeName(path).constData(), mode);
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        gid = st.st_gid;
        const struct group* g = ::getgrgid(gid);
        group = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
    }
};

DeviceUser stranger(QList<uint> groups = {})
{
    DeviceUser u;
    u.uid = 54321; // owns nothing here
    u.groups = groups;
    u.name = QStringLiteral("tech");
    return u;
}

} // namespace

TEST(SerialAccess, OutsideTheDevicesGroupSaysWhichGroupAndHowToJoin)
{
    Node node(0660);
    const QString hint = SerialPermissionHint(node.path, stranger());
    EXPECT_TRUE(hint.startsWith("Permission denied: " + node.path + " belongs to the group \"" + node.group
                                + "\", and user \"tech\" is not in it."))
        << hint.toStdString();
    EXPECT_TRUE(hint.contains("sudo usermod -aG " + node.group + " tech\n")) << hint.toStdString();
    EXPECT_TRUE(hint.endsWith("then log out and log in again.")) << hint.toStdString();
}

TEST(SerialAccess, AddedToTheGroupButNotYetInThisSession)
{
    // The group database lists the login (here by its primary group), the
    // running session does not have the group yet.
    const struct passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    Node node(0660);
    if (node.gid != me->pw_gid)
        (void)::chown(QFile::encodeName(node.path).constData(), -1, me->pw_gid);
    DeviceUser user = stranger();
    user.name = QString::fromLocal8Bit(me->pw_name);
    const QString hint = SerialPermissionHint(node.path, user);
    EXPECT_TRUE(hint.contains("was added to that group after this session began: log out and log in again."))
        << hint.toStdString();
    EXPECT_FALSE(hint.contains("usermod")) << hint.toStdString();
}

TEST(SerialAccess, AllowedByModeMeansAnotherProgramHoldsIt)
{
    Node node(0660);
    for (const DeviceUser& user : {stranger({node.gid}), DeviceUser{0, {}, "root"}}) {
        EXPECT_EQ(SerialPermissionHint(node.path, user),
                  node.path + " is in use by another program. Close that program and try again.");
    }
    DeviceUser owner = stranger();
    owner.uid = ::geteuid();
    Node ownerOnly(0600);
    EXPECT_TRUE(SerialPermissionHint(ownerOnly.path, owner).contains("in use by another program"));
}

TEST(SerialAccess, NoGroupAccessNamesOwnerGroupAndMode)
{
    Node node(0600);
    const QString hint = SerialPermissionHint(node.path, stranger({node.gid}));
    EXPECT_TRUE(hint.startsWith("Permission denied: " + node.path + " (owner \"")) << hint.toStdString();
    EXPECT_TRUE(hint.contains("group \"" + node.group + "\", mode 0600) does not let user \"tech\" read and write it."))
        << hint.toStdString();
}

TEST(SerialAccess, NothingToSayWithoutANode)
{
    EXPECT_EQ(SerialPermissionHint("/dev/no-such-tty-here", stranger()), QString());
    EXPECT_EQ(SerialPermissionHint(QString(), stranger()), QString());
}
