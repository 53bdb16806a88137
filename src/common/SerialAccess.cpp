#include "SerialAccess.h"

#include <QFile>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool readWrite(unsigned bits) { return (bits & 06) == 06; }

QString groupName(gid_t gid)
{
    const struct group* g = ::getgrgid(gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

QString userName(uid_t uid)
{
    const struct passwd* p = ::getpwuid(uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

// Listed in the group database (as a member or by primary group), whether or
// not the running session has picked that up yet.
bool listedInGroup(const QString& name, gid_t gid)
{
    const QByteArray login = name.toLocal8Bit();
    if (login.isEmpty())
        return false;
    if (const struct passwd* p = ::getpwnam(login.constData()); p && p->pw_gid == gid)
        return true;
    const struct group* g = ::getgrgid(gid);
    if (!g)
        return false;
    for (char** member = g->gr_mem; member && *member; ++member)
        if (login == *member)
            return true;
    return false;
}

} // namespace

DeviceUser DeviceUser::current()
{
    DeviceUser user;
    user.uid = ::geteuid();
    user.groups.append(::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        QList<gid_t> ids(count);
        const int got = ::getgroups(count, ids.data());
        for (int i = 0; i < got; ++i)
            user.groups.append(ids[i]);
    }
    const struct passwd* p = ::getpwuid(user.uid);
    user.name = p ? QString::fromLocal8Bit(p->pw_name) : qEnvironmentVariable("USER");
    return user;
}

QString SerialPermissionHint(const QString& devicePath, const DeviceUser& user)
{
    struct stat st {};
    if (devicePath.isEmpty() || ::stat(QFile::encodeName(devicePath).constData(), &st) != 0)
        return {};
    const unsigned mode = st.st_mode & 0777;
    const bool owner = user.uid == st.st_uid;
    const bool member = user.groups.contains(st.st_gid);
    const bool allowed = user.uid == 0 || (owner ? readWrite(mode >> 6) : member ? readWrite(mode >> 3) : readWrite(mode));
    if (allowed)
        return QStringLiteral("%1 is in use by another program. Close that program and try again.").arg(devicePath);

    const QString group = groupName(st.st_gid);
    const QString login = user.name.isEmpty() ? QStringLiteral("$USER") : user.name;
    if (!owner && !member && readWrite(mode >> 3)) {
        if (listedInGroup(user.name, st.st_gid))
            return QStringLiteral("Permission denied: %1 belongs to the group \"%2\". User \"%3\" was added to "
                                  "that group after this session began: log out and log in again.")
                .arg(devicePath, group, login);
        return QStringLiteral("Permission denied: %1 belongs to the group \"%2\", and user \"%3\" is not in it.\n"
                              "To allow it, run:  sudo usermod -aG %2 %3\n"
                              "then log out and log in again.")
            .arg(devicePath, group, login);
    }
    return QStringLiteral("Permission denied: %1 (owner \"%2\", group \"%3\", mode %4) does not let user \"%5\" "
                          "read and write it.")
        .arg(devicePath, userName(st.st_uid), group, QString::number(mode, 8).rightJustified(4, QLatin1Char('0')),
             login);
}
