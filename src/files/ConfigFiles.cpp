#include "ConfigFiles.h"

#include "ProgramVersion.h"

ConfigFiles::ConfigFiles(const ConfigFileParts& parts, int programVersion)
    : m_backup(parts, programVersion > 0 ? programVersion : ProductVersionNumber()), m_monitor(parts)
{
}
