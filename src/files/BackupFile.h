#pragma once
// Backup and restore files (.tqr): the panels' control values by control
// name, the customer codes and the registers in an INI file; the restore puts
// a file into the panels and, with a reader connected, writes it all.

#include "ConfigFileParts.h"

#include <QList>
#include <QString>

class IniFile;

// Section and key texts of the file.
namespace BackupKeys {
inline constexpr const char* kVersion = "version";
inline constexpr const char* kCommands = "commands";
inline constexpr const char* kRegisters = "registers";
inline constexpr const char* kCustCodes = "custcodes";
inline constexpr const char* kReadData = "readdata";
} // namespace BackupKeys

// The panel sections in file order.
const QStringList& BackupPanelSections();
// Registers a backup holds: 0x00-0x19 and 0x80-0x8D without 0x0C-0x0F; on the
// long-range model 0x80-0x8D only.
QList<int> BackupRegisterAddresses(int readerType);
// "reg_0x8D".
QString BackupRegisterKey(int address);

// How a restore ended; the front-ends turn it into their exit status.
enum class RestoreOutcome {
    Invalid,       // unreadable or malformed file: nothing applied
    Stopped,       // a version question answered Abort: nothing applied
    Offline,       // applied to the panels only, no reader ("No connection")
    Done,          // no "readdata": the named values applied, commands sent ("Done")
    Restored,      // everything written ("Restore successfully completed")
    WriteFailed,   // a command or a write-all step failed, or was skipped with Ignore
};

class BackupFile
{
public:
    BackupFile(const ConfigFileParts& parts, int programVersion);

    // The program's version as a number ("3.63" gives 363).
    int programVersion() const { return m_programVersion; }
    void setProgramVersion(int number) { m_programVersion = number; }

    // Writes what the panels show now; sends nothing. Keys of other sections
    // of an existing file stay; the backup's own sections are written anew.
    bool BackupSettings(const QString& fileName);
    // Fills `ini` with the backup's sections (the file part of BackupSettings).
    void WriteBackup(IniFile& ini);

    RestoreOutcome RestoreSettings(const QString& fileName);

private:
    struct Plan;
    bool readPlan(const IniFile& ini, const QString& fileName, Plan& plan);
    bool askVersionQuestions(const Plan& plan);
    bool apply(const Plan& plan, bool linkOpen, int& failedCommands);

    ConfigFileParts m_parts;
    int m_programVersion;
};
