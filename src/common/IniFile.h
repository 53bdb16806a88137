#pragma once
// INI files with the semantics of the classic Windows profile API, kept in
// memory and saved atomically:
//  - section and key look-up ignore letter case; the first occurrence wins;
//  - values are text (typed readers convert, falling back to the default);
//  - writing keeps the order of sections and keys and every other line of the
//    file (comments, blank lines, duplicates) in place; a new key goes to the
//    end of its section, a new section to the end of the file;
//  - erasing a section removes its header and all its lines.
// QSettings reorders and escapes keys, so it cannot be used for these files.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(const QString& path); // loads the file when it exists

    // Re-reads the file; a missing file gives an empty document and true.
    bool load(QString* error = nullptr);
    // Writes to a temporary file beside the target, then renames it over the
    // target. On failure the old file is left untouched.
    bool save(QString* error = nullptr) const;
    bool saveAs(const QString& path, QString* error = nullptr) const;

    QString path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

    // Whole document as text. Every line keeps the ending it was read with;
    // new lines get the document's first line ending (CR LF, as the Windows
    // tools wrote, for a new document).
    QString toText() const;
    void fromText(const QString& text);
    // The file's bytes, as load() reads and save() writes them. The file's
    // encoding is kept: UTF-8 (with one byte-order mark if it had any), or
    // Latin-1 for a file that is not valid UTF-8.
    void fromBytes(QByteArray bytes);
    QByteArray toBytes() const;

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;               // in file order, first spelling
    QStringList keys(const QString& section) const; // in file order

    // Every key line of the section in file order, duplicate keys included,
    // with its 1-based line number (for messages that point into the file).
    struct Entry
    {
        QString key;
        QString value;
        int line = 0;
    };
    QList<Entry> entries(const QString& section) const;

    // Integers as readInteger reads them; nullopt for anything else.
    static std::optional<int> parseInteger(const QString& text);

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal, or hexadecimal with "$" / "0x"; anything else gives def.
    int readInteger(const QString& section, const QString& key, int def) const;
    // "0" is false, any other integer is true; non-numbers give def.
    bool readBool(const QString& section, const QString& key, bool def) const;
    double readFloat(const QString& section, const QString& key, double def) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value); // "1" / "0"
    void writeFloat(const QString& section, const QString& key, double value);

    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

private:
    struct Line
    {
        QString text;    // the line as it stands in the file
        QString section; // section it belongs to ("" before the first header)
        QString key;     // key when the line is "key=value", else empty
        bool isHeader = false;
        QString eol;     // "\r\n", "\n", "\r" or "" for a last line without one
    };
    void parseLine(const QString& text, const QString& eol, QString& section);
    int insertLine(int at, const QString& text, const QString& section, const QString& key, bool isHeader);
    int findSection(const QString& section) const;      // header line index or -1
    int findKey(const QString& section, const QString& key) const; // line index or -1
    QString m_path;
    QList<Line> m_lines;
    QString m_eol = QStringLiteral("\r\n");
    bool m_latin1 = false;
    bool m_bom = false;
};
