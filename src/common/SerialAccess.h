#pragma once
// Why a serial device refused to open, told so that a technician can fix it.
// The platform reports a missing permission and a device held by another
// program with the same error; the device node's owner, group and mode tell
// the two apart. Both programs append this text to their own "failed to open"
// line.

#include <QList>
#include <QString>

// The user whose rights decide (the running process unless a test builds one).
struct DeviceUser
{
    uint uid = 0;
    QList<uint> groups;   // effective and supplementary group ids of the process
    QString name;         // login name, for the command to run
    static DeviceUser current();
};

// The explanation for a device that failed to open with a permission error
// (one or more lines, no "Error: " prefix); empty when the node cannot be
// looked at, so the caller's own line stands alone.
QString SerialPermissionHint(const QString& devicePath, const DeviceUser& user = DeviceUser::current());
