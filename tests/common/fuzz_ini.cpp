// libFuzzer target: INI files of any shape through the INI class and the
// settings readers of Tessaro (main window, update check) and Borrik.
//
// Input: the file's bytes. Properties: reading and writing back keeps every
// byte; a value written reads back as written, also after a save and a new
// load, and leaves every other value as it was; deleting and erasing remove
// exactly what they name; the settings readers keep their values in range.

#include "FuzzSupport.h"
#include "IniFile.h"
#include "MainSettings.h"
#include "TFlasher.h"
#include "UVersionUpdate.h"

#include <QMap>
#include <QPair>
#include <QSet>

namespace {

using Values = QMap<QPair<QString, QString>, QString>; // (section, key) in lower case -> value

Values valuesOf(const IniFile& ini)
{
    Values v;
    for (const QString& section : ini.sections())
        for (const QString& key : ini.keys(section))
            v.insert({section.toLower(), key.toLower()}, ini.readString(section, key));
    return v;
}

// On a broken property: which values differ, for replaying a finding.
bool sameValues(const Values& got, const Values& expected)
{
    if (got == expected)
        return true;
    for (const auto& key : QSet<QPair<QString, QString>>(got.keyBegin(), got.keyEnd()) | QSet<QPair<QString, QString>>(expected.keyBegin(), expected.keyEnd()))
        if (got.value(key) != expected.value(key) || got.contains(key) != expected.contains(key))
            std::fprintf(stderr, "[%s] %s: got \"%s\" (%d), expected \"%s\" (%d)\n", qPrintable(key.first),
                         qPrintable(key.second), qPrintable(got.value(key)), int(got.contains(key)),
                         qPrintable(expected.value(key)), int(expected.contains(key)));
    return false;
}

IniFile reloaded(const IniFile& ini)
{
    IniFile again;
    again.fromBytes(ini.toBytes());
    return again;
}

void checkSettingsReaders(const IniFile& ini)
{
    const QRect screen(0, 0, 1920, 1080);
    const MainSettings main = ReadMainSettings(ini, screen);
    const QRect g = main.normalGeometry;
    FUZZ_CHECK(g.width() >= 200 && g.width() <= 16000 && g.height() >= 150 && g.height() <= 16000);
    const QRect visible = g.intersected(screen);
    FUZZ_CHECK(visible.width() >= 50 && visible.height() >= 50); // the title bar can be grabbed
    FUZZ_CHECK(main.hardware >= 0 && main.hardware < MainSettings::kReaderTypeCount);
    for (auto it = main.registerNames.cbegin(); it != main.registerNames.cend(); ++it)
        FUZZ_CHECK(IsNamedRegister(it.key()));

    UpdateSettings update;
    update.load(ini);
    const TFlasherSettings flasher = ReadFlasherSettings(ini, QStringLiteral("/dev/ttyS0"));
    (void)flasher;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    IniFile ini;
    ini.fromBytes(bytes);

    // Every byte stays, but for repeated byte-order marks, and for any in
    // front of a file that is no UTF-8.
    const QByteArray back = ini.toBytes();
    QByteArray unmarked = bytes;
    while (unmarked.startsWith("\xEF\xBB\xBF"))
        unmarked.remove(0, 3);
    FUZZ_CHECK(back == bytes || back == unmarked || back == "\xEF\xBB\xBF" + unmarked);
    FUZZ_CHECK(reloaded(ini).toText() == ini.toText());
    IniFile fromText;
    fromText.fromText(ini.toText());
    FUZZ_CHECK(fromText.toText() == ini.toText());

    const Values before = valuesOf(ini);
    for (const QString& section : ini.sections()) {
        FUZZ_CHECK(ini.sectionExists(section));
        for (const QString& key : ini.keys(section)) {
            FUZZ_CHECK(ini.valueExists(section, key));
            (void)ini.readInteger(section, key, 0);
            (void)ini.readBool(section, key, false);
            (void)ini.readFloat(section, key, 0.0);
        }
    }
    checkSettingsReaders(ini);

    // A new value for the first key, and a key of a section of our own.
    const QString value = QString::fromLatin1(bytes.right(24));
    // A value stays on its line: line breaks are written as blanks.
    const QString stored = QString(value)
                               .replace(QLatin1String("\r\n"), QLatin1String(" "))
                               .replace(QLatin1Char('\r'), QLatin1Char(' '))
                               .replace(QLatin1Char('\n'), QLatin1Char(' '))
                               .trimmed();
    QString section = QStringLiteral("fuzz");
    QString key = QStringLiteral("added");
    if (!before.isEmpty()) {
        section = ini.sections().first();
        // The programs write keys of their own, none of which begins like a
        // section header or a comment; such a key in a file is kept as it is.
        for (const QString& k : ini.keys(section)) {
            if (!k.startsWith(QLatin1Char('[')) && !k.startsWith(QLatin1Char(';'))) {
                key = k;
                break;
            }
        }
    }
    ini.writeString(section, key, value);
    ini.writeString(QStringLiteral("fuzz_own"), QStringLiteral("key"), value);
    Values expected = before;
    expected.insert({section.toLower(), key.toLower()}, stored);
    expected.insert({QStringLiteral("fuzz_own"), QStringLiteral("key")}, stored);
    FUZZ_CHECK(ini.readString(section, key) == stored);
    FUZZ_CHECK(sameValues(valuesOf(ini), expected));
    const IniFile saved = reloaded(ini);
    FUZZ_CHECK(sameValues(valuesOf(saved), expected));
    checkSettingsReaders(saved);

    ini.deleteKey(section, key);
    FUZZ_CHECK(!ini.valueExists(section, key));
    ini.eraseSection(QStringLiteral("fuzz_own"));
    FUZZ_CHECK(!ini.sectionExists(QStringLiteral("fuzz_own")));
    expected.remove({section.toLower(), key.toLower()});
    expected.removeIf([](const Values::iterator& it) { return it.key().first == QLatin1String("fuzz_own"); });
    FUZZ_CHECK(sameValues(valuesOf(ini), expected));
    return 0;
}
