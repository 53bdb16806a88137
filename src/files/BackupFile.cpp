#include "BackupFile.h"

#include "IniFile.h"
#include "PanelController.h"
#include "PanelValues.h"
#include "ReaderIdentity.h"
#include "ReaderLink.h"
#include "RegisterTable.h"
#include "UCustCodes.h"
#include "UserPrompts.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <tuple>

namespace {

constexpr int kCommandTimeoutMs = 1000;

const QStringList kSecretEdits{QStringLiteral("AccessPwd"), QStringLiteral("KillPwd"), QStringLiteral("AuthKey")};

QString shownName(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

// Controls are found by name as the window finds its components: in any letter case.
const ControlDef* findControl(const QString& name)
{
    if (const ControlDef* def = FindPanelControl(name))
        return def;
    for (const ControlDef& def : PanelControls())
        if (def.name.compare(name, Qt::CaseInsensitive) == 0)
            return &def;
    return nullptr;
}

// The first occurrence of each key wins, as the lookup of single keys does.
QList<IniFile::Entry> firstOccurrences(const QList<IniFile::Entry>& entries)
{
    QList<IniFile::Entry> first;
    QSet<QString> seen;
    for (const IniFile::Entry& e : entries) {
        const QString folded = e.key.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        first.append(e);
    }
    return first;
}

// Address of a "reg_0x8D" key: the rest after four characters, hexadecimal
// after "0x", else decimal; -1 when it does not read.
int registerAddressOfKey(const QString& key)
{
    const QString rest = key.mid(4).trimmed();
    bool ok = false;
    const int address = rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? rest.mid(2).toInt(&ok, 16)
                                                                                   : rest.toInt(&ok, 10);
    return ok ? address : -1;
}

} // namespace

const QStringList& BackupPanelSections()
{
    static const QStringList sections{"readdata", "torveqz",  "relay_timing", "ledctrl", "output",
                                      "outputextra", "outputmsg", "readrange", "antenna", "transceiver"};
    return sections;
}

QList<int> BackupRegisterAddresses(int readerType)
{
    QList<int> addresses;
    if (!IsVexa(readerType)) {
        for (int a = 0x00; a <= 0x19; ++a)
            if (a < 0x0C || a > 0x0F)
                addresses << a;
    }
    for (int a = 0x80; a <= 0x8D; ++a)
        addresses << a;
    return addresses;
}

QString BackupRegisterKey(int address)
{
    return QStringLiteral("reg_0x") + QStringLiteral("%1").arg(address & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// ---- what a restore will do, checked before anything is applied ---------------------

struct BackupFile::Plan
{
    int tessaro = 0;
    int firmware = 0;
    int hardware = 0;
    bool hasReadData = false;
    struct Step
    {
        enum class Kind { Command, Register, CustomerCode, Control };
        Kind kind;
        QString name;   // control name, or the command text
        QString text;   // edit text
        int number = 0; // combo, check or slider value; register address; customer code
        int value = 0;  // register value
    };
    QList<Step> steps;
};

BackupFile::BackupFile(const ConfigFileParts& parts, int programVersion)
    : m_parts(parts), m_programVersion(programVersion)
{
}

bool BackupFile::readPlan(const IniFile& ini, const QString& fileName, Plan& plan)
{
    const QString file = shownName(fileName);
    auto refuse = [&](const QString& why) {
        m_parts.prompts.error(QStringLiteral("Invalid backup file format\n\n%1").arg(why));
        return false;
    };
    auto atLine = [&](const IniFile::Entry& e, const QString& why) {
        return refuse(QStringLiteral("%1, line %2: %3").arg(file, QString::number(e.line), why));
    };
    auto notNumber = [&](const IniFile::Entry& e) {
        return atLine(e, QStringLiteral("the value of \"%1\" is not a number: \"%2\"").arg(e.key, e.value));
    };

    // The version section.
    const QList<IniFile::Entry> version = firstOccurrences(ini.entries(BackupKeys::kVersion));
    auto versionEntry = [&](const char* key) -> const IniFile::Entry* {
        for (const IniFile::Entry& e : version)
            if (e.key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    };
    const IniFile::Entry* tessaro = versionEntry("tessaro");
    if (!tessaro)
        return refuse(QStringLiteral("%1: no \"tessaro\" value in section [version]").arg(file));
    bool ok = false;
    plan.tessaro = tessaro->value.toInt(&ok, 10);
    if (!ok || plan.tessaro <= 0)
        return atLine(*tessaro, QStringLiteral("\"%1\" is not a program version").arg(tessaro->value));
    const std::tuple<const char*, int*, int> numbers[] = {{"firmware", &plan.firmware, 0xFFFF},
                                                          {"hardware", &plan.hardware, 0xFF}};
    for (const auto& [key, out, mask] : numbers) {
        const IniFile::Entry* e = versionEntry(key);
        if (!e)
            continue; // older files may lack them: no question then
        const int v = e->value.toInt(&ok, 16);
        if (!ok || v < 0)
            return atLine(*e, QStringLiteral("\"%1\" is not a hexadecimal number").arg(e->value));
        *out = v & mask;
    }

    plan.hasReadData = ini.sectionExists(BackupKeys::kReadData);
    for (const QString& section : ini.sections()) {
        // Only the exact lower-case names are special; "Commands" is a control section.
        if (section == QLatin1String(BackupKeys::kVersion))
            continue;
        if (section == QLatin1String(BackupKeys::kCommands)) {
            // The keys carry no meaning here: every line is a command.
            for (const IniFile::Entry& e : ini.entries(section))
                if (!e.value.isEmpty())
                    plan.steps.append({Plan::Step::Kind::Command, e.value, {}, 0, 0});
            continue;
        }
        for (const IniFile::Entry& e : firstOccurrences(ini.entries(section))) {
            if (section == QLatin1String(BackupKeys::kRegisters)) {
                const int address = registerAddressOfKey(e.key);
                if (address < 0 || address > 255)
                    continue;
                const std::optional<int> v = IniFile::parseInteger(e.value);
                if (!v)
                    return notNumber(e);
                const qint64 limit = IsRegisterAddress(address) ? (qint64(1) << RegisterWidthBits(address)) - 1
                                                                : qint64(INT32_MAX);
                if (*v < 0 || *v > limit)
                    return atLine(e, QStringLiteral("%1 does not fit register 0x%2")
                                         .arg(*v)
                                         .arg(QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper()));
                plan.steps.append({Plan::Step::Kind::Register, {}, {}, address, *v});
            } else if (section == QLatin1String(BackupKeys::kCustCodes)) {
                const std::optional<int> v = IniFile::parseInteger(e.value);
                if (!v)
                    return notNumber(e);
                if (*v > 0)
                    plan.steps.append({Plan::Step::Kind::CustomerCode, {}, {}, *v, 0});
            } else {
                const ControlDef* def = findControl(e.key);
                if (!def)
                    continue;
                Plan::Step step{Plan::Step::Kind::Control, def->name, e.value, 0, 0};
                if (def->kind != ControlKind::Edit) {
                    const std::optional<int> v = IniFile::parseInteger(e.value);
                    if (!v)
                        return notNumber(e);
                    step.number = *v;
                }
                plan.steps.append(step);
            }
        }
    }
    return true;
}

bool BackupFile::askVersionQuestions(const Plan& plan)
{
    auto goOn = [this](const char* text) {
        return m_parts.prompts.ask(QString::fromLatin1(text), UserPrompts::Buttons::AbortIgnore,
                                   UserPrompts::Icon::Error)
            != UserPrompts::Answer::Abort;
    };
    if (plan.tessaro > m_programVersion
        && !goOn("This backup file is created with a newer version of TESSARO. Please upgrade the software."))
        return false;
    if (plan.firmware > m_parts.identity.FirmwareVersion
        && !goOn("The connected reader has an older firmware version. Please upgrade the reader firmware."))
        return false;
    if (plan.hardware > m_parts.identity.ReaderType && !goOn("The connected reader type does not match with the backup."))
        return false;
    return true;
}

bool BackupFile::apply(const Plan& plan, bool linkOpen, int& failedCommands)
{
    PanelValues& values = m_parts.values;
    for (const Plan::Step& step : plan.steps) {
        switch (step.kind) {
        case Plan::Step::Kind::Command:
            if (!linkOpen)
                break;
            // Abort on a failed command stops the restore, as it says.
            if (!m_parts.link.SendCommand(step.name, kCommandTimeoutMs, true)) {
                ++failedCommands;
                return false;
            }
            break;
        case Plan::Step::Kind::Register: {
            // A value computed but not yet written is not what the reader
            // holds: then the file's value is written even when it is equal.
            const RegisterEntry& entry = m_parts.table.entry(step.number);
            if (entry.modified || entry.value != step.value)
                m_parts.table.setModifiedValue(step.number, step.value);
            break;
        }
        case Plan::Step::Kind::CustomerCode:
            m_parts.codes.add(uint8_t((step.number >> 16) & 0xFF), uint16_t(step.number & 0xFFFF),
                              m_parts.identity.ReaderType);
            break;
        case Plan::Step::Kind::Control: {
            const ControlDef* def = FindPanelControl(step.name);
            switch (def->kind) {
            case ControlKind::Combo: values.setIndex(def->name, step.number); break;
            case ControlKind::Check: values.setChecked(def->name, step.number > 0); break;
            case ControlKind::Slider: values.setPosition(def->name, step.number); break;
            case ControlKind::Edit:
                // A secret typed into the file by hand is used like a typed one.
                if (kSecretEdits.contains(def->name))
                    values.setEditing(def->name, true);
                values.setText(def->name, step.text);
                break;
            }
            break;
        }
        }
    }
    return true;
}

RestoreOutcome BackupFile::RestoreSettings(const QString& fileName)
{
    IniFile ini;
    ini.setPath(fileName);
    QString error;
    if (!QFileInfo::exists(fileName)) {
        m_parts.prompts.error(QStringLiteral("Error: failed to open file\n\n%1 does not exist").arg(shownName(fileName)));
        return RestoreOutcome::Invalid;
    }
    if (!ini.load(&error)) {
        m_parts.prompts.error(QStringLiteral("Error: failed to open file\n\n%1").arg(error));
        return RestoreOutcome::Invalid;
    }
    Plan plan;
    if (!readPlan(ini, fileName, plan))
        return RestoreOutcome::Invalid;
    if (!askVersionQuestions(plan))
        return RestoreOutcome::Stopped;

    const int skippedBefore = m_parts.prompts.skippedFailures();
    const bool linkOpen = m_parts.link.IsOpen();
    if (plan.hasReadData)
        m_parts.controller.ResetControls();
    int failedCommands = 0;
    const bool applied = apply(plan, linkOpen, failedCommands);
    auto clean = [&] { return failedCommands == 0 && m_parts.prompts.skippedFailures() == skippedBefore; };

    if (!linkOpen) {
        m_parts.prompts.information(QStringLiteral("No connection"));
        return RestoreOutcome::Offline;
    }
    if (!applied)
        return RestoreOutcome::WriteFailed;
    if (!plan.hasReadData) {
        if (!clean())
            return RestoreOutcome::WriteFailed;
        m_parts.prompts.information(QStringLiteral("Done"));
        return RestoreOutcome::Done;
    }
    if (!m_parts.controller.WriteAllSettings() || !clean())
        return RestoreOutcome::WriteFailed; // the failed step has told the user
    m_parts.prompts.information(QStringLiteral("Restore successfully completed"));
    return RestoreOutcome::Restored;
}

// ---- backup ---------------------------------------------------------------------------

void BackupFile::WriteBackup(IniFile& ini)
{
    using namespace BackupKeys;
    const PanelValues& values = m_parts.values;
    QStringList owned{kVersion};
    owned << BackupPanelSections() << kCustCodes << kRegisters;
    // Keys of an earlier backup must not outlive this one (a shorter code
    // list, the chip registers of another model); other sections stay.
    for (const QString& section : owned)
        for (const QString& key : ini.keys(section))
            ini.deleteKey(section, key);

    ini.writeInteger(kVersion, "tessaro", m_programVersion);
    ini.writeString(kVersion, "firmware", QString::number(m_parts.identity.FirmwareVersion, 16).toUpper());
    ini.writeString(kVersion, "hardware", QString::number(m_parts.identity.ReaderType, 16).toUpper());

    for (const QString& section : BackupPanelSections()) {
        for (const ControlDef& def : PanelControls()) {
            if (def.section != section || !def.saved || kSecretEdits.contains(def.name))
                continue;
            switch (def.kind) {
            case ControlKind::Combo: ini.writeInteger(section, def.name, values.index(def.name)); break;
            case ControlKind::Check: ini.writeBool(section, def.name, values.checked(def.name)); break;
            case ControlKind::Edit: ini.writeString(section, def.name, values.text(def.name)); break;
            case ControlKind::Slider: ini.writeInteger(section, def.name, values.position(def.name)); break;
            }
        }
    }

    const CustomerCodeList& codes = m_parts.codes;
    if (codes.known() && codes.count() > 0) {
        for (int i = 0; i < codes.count(); ++i)
            ini.writeInteger(kCustCodes, QStringLiteral("custcode_%1").arg(i + 1),
                             codes.entry(i).kind * 65536 + codes.entry(i).word);
    } else {
        ini.eraseSection(kCustCodes); // an empty section is not written
    }

    m_parts.table.ControlsToRegister(-1);
    for (int address : BackupRegisterAddresses(m_parts.identity.ReaderType))
        ini.writeInteger(kRegisters, BackupRegisterKey(address), m_parts.table.value(address));
}

bool BackupFile::BackupSettings(const QString& fileName)
{
    IniFile ini;
    ini.setPath(fileName);
    QString error;
    bool saved = ini.load(&error);
    if (saved) {
        WriteBackup(ini);
        saved = ini.save(&error);
    }
    if (!saved) {
        m_parts.prompts.error(QStringLiteral("Error: failed to save file\n\n%1").arg(error));
        return false;
    }
    m_parts.prompts.information(QStringLiteral("Backup saved \"%1\"").arg(shownName(fileName)));
    return true;
}
