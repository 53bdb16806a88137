#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value or name holding a line break would split its line and could create
// keys or sections nobody wrote.
QString singleLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString cleanKey(const QString& key)
{
    QString k = singleLine(key);
    k.remove(QLatin1Char('='));
    return k.trimmed();
}

QString cleanSection(const QString& section)
{
    QString s = singleLine(section);
    s.remove(QLatin1Char(']'));
    return s.trimmed();
}

std::optional<int> readIntegerText(const QString& raw)
{
    const QString text = raw.trimmed();
    QStringView digits;
    if (text.startsWith(QLatin1Char('$')))
        digits = QStringView(text).mid(1);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = QStringView(text).mid(2);
    bool ok = false;
    if (!digits.isNull()) {
        if (digits.isEmpty() || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
            return std::nullopt;
        const qulonglong v = digits.toULongLong(&ok, 16);
        if (!ok || v > 0xFFFFFFFFull)
            return std::nullopt;
        return int(quint32(v)); // 32 bits as written, like the Windows tools
    }
    const int v = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

IniFile::IniFile(const QString& path)
    : m_path(path)
{
    if (QFileInfo::exists(path))
        load();
}

bool IniFile::load(QString* error)
{
    if (m_path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file name given");
        return false;
    }
    const QFileInfo info(m_path);
    if (!info.exists()) {
        m_lines.clear();
        m_eol = QStringLiteral("\r\n");
        m_latin1 = false;
        m_bom = false;
        return true;
    }
    QFile file(m_path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2")
                         .arg(QDir::toNativeSeparators(m_path),
                              info.isDir() ? QStringLiteral("it is a folder") : file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(m_path), file.errorString());
        return false;
    }
    fromBytes(bytes);
    return true;
}

void IniFile::fromBytes(QByteArray bytes)
{
    // A byte-order mark is no text, and neither is a repeated one (an editor's
    // slip): kept as text, it would read as a mark after the next save.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    while (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    const bool latin1 = utf8.hasError();
    if (latin1)
        text = QString::fromLatin1(bytes);
    m_bom = bom && !latin1;
    m_latin1 = latin1;
    fromText(text);
}

QByteArray IniFile::toBytes() const
{
    const QString text = toText();
    if (m_latin1) {
        bool fits = true;
        for (QChar c : text) {
            if (c.unicode() > 0xFF) {
                fits = false;
                break;
            }
        }
        // A character Latin-1 cannot hold would be lost; UTF-8 keeps it and
        // is read back by this class. So does it keep the text when an edit
        // removed the last bytes that were no UTF-8: the Latin-1 bytes left
        // ("Ã©") would read back as other text ("é").
        if (fits) {
            const QByteArray latin1 = text.toLatin1();
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString asUtf8 = utf8.decode(latin1);
            if (utf8.hasError() || asUtf8 == text)
                return latin1;
        }
    }
    QByteArray bytes = text.toUtf8();
    if (m_bom && !m_latin1)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

bool IniFile::save(QString* error) const
{
    return saveAs(m_path, error);
}

bool IniFile::saveAs(const QString& path, QString* error) const
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no file name given"));
    if (QFileInfo(path).isDir())
        return fail(QStringLiteral("it is a folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QString IniFile::toText() const
{
    QString text;
    for (const Line& line : m_lines)
        text += line.text + line.eol;
    return text;
}

void IniFile::fromText(const QString& text)
{
    m_lines.clear();
    m_eol.clear();
    QString section;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        qsizetype next = end;
        if (next < text.size()) {
            if (text[next] == QLatin1Char('\r') && next + 1 < text.size() && text[next + 1] == QLatin1Char('\n'))
                next += 2;
            else
                next += 1;
        }
        const QString eol = text.mid(end, next - end);
        if (m_eol.isEmpty() && !eol.isEmpty())
            m_eol = eol;
        parseLine(text.mid(start, end - start), eol, section);
        start = next;
    }
    if (m_eol.isEmpty())
        m_eol = QStringLiteral("\r\n");
}

void IniFile::parseLine(const QString& text, const QString& eol, QString& section)
{
    Line line;
    line.text = text;
    line.eol = eol;
    const QString trimmed = text.trimmed();
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (trimmed.startsWith(QLatin1Char('[')) && close > 0) {
        section = trimmed.mid(1, close - 1).trimmed();
        line.isHeader = true;
    } else if (!trimmed.startsWith(QLatin1Char(';'))) {
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq >= 0)
            line.key = text.left(eq).trimmed();
    }
    line.section = section;
    m_lines.append(line);
}

int IniFile::insertLine(int at, const QString& text, const QString& section, const QString& key, bool isHeader)
{
    Line line;
    line.text = text;
    line.section = section;
    line.key = key;
    line.isHeader = isHeader;
    line.eol = m_eol;
    if (at > 0 && m_lines[at - 1].eol.isEmpty()) {
        // The previous line was the last one and had no line ending: it gets
        // one, and the new last line goes without, as the file had it.
        m_lines[at - 1].eol = m_eol;
        line.eol.clear();
    }
    m_lines.insert(at, line);
    return at;
}

int IniFile::findSection(const QString& section) const
{
    const QString name = section.trimmed(); // as the file's names are read
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].isHeader && sameName(m_lines[i].section, name))
            return i;
    }
    return -1;
}

int IniFile::findKey(const QString& section, const QString& key) const
{
    const int header = findSection(section);
    const QString name = key.trimmed();
    if (header < 0 || name.isEmpty())
        return -1;
    for (int i = header + 1; i < m_lines.size() && !m_lines[i].isHeader; ++i) {
        if (!m_lines[i].key.isEmpty() && sameName(m_lines[i].key, name))
            return i;
    }
    return -1;
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return findKey(section, key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Line& line : m_lines) {
        if (line.isHeader && !names.contains(line.section, Qt::CaseInsensitive))
            names.append(line.section);
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    const int header = findSection(section);
    if (header < 0)
        return names;
    for (int i = header + 1; i < m_lines.size() && !m_lines[i].isHeader; ++i) {
        const QString& key = m_lines[i].key;
        if (!key.isEmpty() && !names.contains(key, Qt::CaseInsensitive))
            names.append(key);
    }
    return names;
}

QList<IniFile::Entry> IniFile::entries(const QString& section) const
{
    QList<Entry> list;
    const int header = findSection(section);
    if (header < 0)
        return list;
    for (int i = header + 1; i < m_lines.size() && !m_lines[i].isHeader; ++i) {
        const Line& line = m_lines[i];
        if (line.key.isEmpty())
            continue;
        list.append({line.key, line.text.mid(line.text.indexOf(QLatin1Char('=')) + 1).trimmed(), i + 1});
    }
    return list;
}

std::optional<int> IniFile::parseInteger(const QString& text)
{
    return readIntegerText(text);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return def;
    const QString& text = m_lines[i].text;
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    return readIntegerText(readString(section, key)).value_or(def);
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    const std::optional<int> v = readIntegerText(readString(section, key));
    return v ? *v != 0 : def;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const
{
    const QString text = readString(section, key);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = c.toDouble(text, &ok);
    if (!ok) // files written on systems with a decimal comma
        v = c.toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok ? v : def;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString sec = cleanSection(section);
    const QString k = cleanKey(key);
    if (k.isEmpty())
        return;
    const QString v = singleLine(value);

    const int existing = findKey(sec, k);
    if (existing >= 0) {
        // Keep the key's spelling and the spacing around "=" as the file has them.
        QString& text = m_lines[existing].text;
        qsizetype valueStart = text.indexOf(QLatin1Char('=')) + 1;
        while (valueStart < text.size() && (text[valueStart] == QLatin1Char(' ') || text[valueStart] == QLatin1Char('\t')))
            ++valueStart;
        text = text.left(valueStart) + v;
        return;
    }

    int header = findSection(sec);
    if (header < 0) {
        header = insertLine(m_lines.size(), QLatin1Char('[') + sec + QLatin1Char(']'), sec, {}, true);
        insertLine(header + 1, k + QLatin1Char('=') + v, sec, k, false);
        return;
    }
    // After the section's last non-blank line, so blank lines that separate
    // it from the next section stay where they are.
    int last = header;
    for (int i = header + 1; i < m_lines.size() && !m_lines[i].isHeader; ++i) {
        if (!m_lines[i].text.trimmed().isEmpty())
            last = i;
    }
    insertLine(last + 1, k + QLatin1Char('=') + v, m_lines[header].section, k, false);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString& section, const QString& key, double value)
{
    writeString(section, key, QString::number(value, 'g', 15));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    // Every duplicate goes too, or the next one would show through.
    for (int i = findKey(section, key); i >= 0; i = findKey(section, key))
        m_lines.removeAt(i);
}

void IniFile::eraseSection(const QString& section)
{
    for (int header = findSection(section); header >= 0; header = findSection(section)) {
        int end = header + 1;
        while (end < m_lines.size() && !m_lines[end].isHeader)
            ++end;
        m_lines.remove(header, end - header);
    }
}
