#pragma once
// The configuration files of one reader session: backup and restore files
// and monitor configuration files over the session's panels, registers and
// link. The reader session owns one; the window's File menu and tessaro-cli
// run the same operations. QtCore only.

#include "BackupFile.h"
#include "MonitorFile.h"

class ConfigFiles
{
public:
    // `programVersion`: the program's version as a number, 0 for this build's.
    explicit ConfigFiles(const ConfigFileParts& parts, int programVersion = 0);

    BackupFile& backup() { return m_backup; }
    MonitorFile& monitor() { return m_monitor; }

private:
    BackupFile m_backup;
    MonitorFile m_monitor;
};
