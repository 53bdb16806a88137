// tessaro-cli backup / restore / export-cfg / import-cfg: a reader's whole
// configuration to and from backup files (.tqr) and monitor configuration
// files (.cfg), as the File menu does it, so that a script can clone one
// reader's configuration onto many. Boxes are printed to stderr and answered
// by rule (questions No, Abort/Ignore Abort): a version question of a restore
// stops it. The exit status is 0 only when every step succeeded.

#include "CliCommand.h"
#include "ConfigFiles.h"
#include "PanelController.h"
#include "PanelSession.h"
#include "ReaderSession.h"
#include "RegisterSession.h"

#include <QFileInfo>
#include <QMap>
#include <cstdio>

namespace {

int fail(const char* why)
{
    std::fprintf(stderr, "tessaro-cli: %s\n", why);
    return 1;
}

// FILE alone, or FILE with the options `allowed` names (each taking a value).
bool fileArgument(const QStringList& args, const QStringList& allowed, QString& file, QMap<QString, QString>& options)
{
    for (int i = 0; i < args.size(); ++i) {
        if (allowed.contains(args[i]) && i + 1 < args.size()) {
            options.insert(args[i], args[i + 1]);
            ++i;
        } else if (file.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            file = args[i];
        } else {
            return false;
        }
    }
    return !file.isEmpty();
}

// Reads every setting as the window's read-all after a connect does.
bool readAll(CliContext& context)
{
    if (!context.identified) {
        fail("the reader did not identify itself");
        return false;
    }
    if (!context.session.Panels().controller().ReadAllSettings()) {
        fail("reading the reader's settings failed");
        return false;
    }
    return true;
}

// Only registers that differ from what the table holds are written, so the
// table must mirror the reader before a file is put into it.
bool readRegisters(CliContext& context)
{
    if (!context.identified) {
        fail("the reader did not identify itself");
        return false;
    }
    if (!context.session.Registers().io().RefreshRegisters(true)) {
        fail("reading the reader's registers failed");
        return false;
    }
    return true;
}

int runBackup(CliContext& context)
{
    QString file;
    QMap<QString, QString> options;
    if (!fileArgument(context.args, {}, file, options))
        return CliUsageError(QStringLiteral("backup needs one FILE"));
    if (!readAll(context))
        return 1;
    return context.session.Files().backup().BackupSettings(file) ? 0 : 1;
}

int runRestore(CliContext& context)
{
    QString file;
    QMap<QString, QString> options;
    if (!fileArgument(context.args, {}, file, options))
        return CliUsageError(QStringLiteral("restore needs one FILE"));
    if (!readRegisters(context))
        return 1;
    switch (context.session.Files().backup().RestoreSettings(file)) {
    case RestoreOutcome::Restored:
    case RestoreOutcome::Done: return 0;
    case RestoreOutcome::Invalid: return fail("the file was not restored");
    case RestoreOutcome::Stopped: return fail("the restore was stopped before anything was applied");
    case RestoreOutcome::Offline: return fail("the connection was lost");
    case RestoreOutcome::WriteFailed: break;
    }
    return fail("the restore did not complete: a step failed");
}

int runExportCfg(CliContext& context)
{
    QString file;
    QMap<QString, QString> options;
    if (!fileArgument(context.args, {QStringLiteral("--title")}, file, options))
        return CliUsageError(QStringLiteral("export-cfg needs one FILE and at most --title TEXT"));
    const QString title = options.value(QStringLiteral("--title"), QFileInfo(file).completeBaseName());
    if (title.trimmed().isEmpty())
        return CliUsageError(QStringLiteral("export-cfg needs a project title (--title TEXT)"));
    if (!readAll(context))
        return 1;
    return context.session.Files().monitor().SaveMonitorFile(file, title) ? 0 : 1;
}

int runImportCfg(CliContext& context)
{
    QString file;
    QMap<QString, QString> options;
    if (!fileArgument(context.args, {}, file, options))
        return CliUsageError(QStringLiteral("import-cfg needs one FILE"));
    if (!readRegisters(context))
        return 1;
    MonitorFile& monitor = context.session.Files().monitor();
    const MonitorFile::OpenResult opened = monitor.OpenMonitorFile(file);
    if (!opened.ok)
        return fail("the file was not imported");
    if (!monitor.WriteOpenedFile(opened))
        return fail("the import did not complete: a step failed");
    return 0;
}

} // namespace

TESSARO_CLI_COMMAND(QStringLiteral("backup"), QStringLiteral("backup FILE"), true, true, runBackup);
TESSARO_CLI_COMMAND(QStringLiteral("restore"), QStringLiteral("restore FILE"), true, true, runRestore);
TESSARO_CLI_COMMAND(QStringLiteral("export-cfg"), QStringLiteral("export-cfg FILE [--title TEXT]"), true, true,
                    runExportCfg);
TESSARO_CLI_COMMAND(QStringLiteral("import-cfg"), QStringLiteral("import-cfg FILE"), true, true, runImportCfg);
