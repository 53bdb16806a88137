#pragma once
// The settings of the side-bar panels as plain values, keyed by control name.
// Command builders, reply handlers, backup files and the visibility rules work
// on these values; the panel widgets bind to them by objectName.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

enum class ControlKind { Combo, Check, Edit, Slider };

struct ControlDef
{
    QString name;
    ControlKind kind;
    QString section;     // backup section ("readdata", ...), the panel it lives in
    QStringList items;   // combo boxes only
    QVariant resetValue; // value of step 1 of the factory picture
    bool saved = true;   // written by a backup (the secret edits and a few others are not)
};

// Every panel control, panels in side-bar order, controls in backup-file order.
const QList<ControlDef>& PanelControls();
const ControlDef* FindPanelControl(const QString& name);
QStringList PanelControlNames(const QString& section);

// Items of the combo boxes that the builders and handlers test by index.
namespace Items {
enum ReadData { AnyTag = 0, Torve = 1, TorveTwofold = 2, Custom = 3 };
enum SelectMode { Matching = 0, NonMatching = 1 };
enum LedMode { LedRemote = 0, LedAutomatic = 1, LedDirect = 2 };
enum ExtraProtocol { ExtraDisabled = 0, ExtraWiegand = 1, ExtraMagstripe = 2 };
enum ExtraSource { SourceEpc = 0, SourceCustom = 1 };
enum ExtraAlign { AlignFull = 0, AlignRight = 1, AlignLeft = 2 };
enum ConstPos { ConstBefore = 0, ConstAfter = 1 };
enum MsgSource { MsgAll = 0, MsgEpc = 1, MsgCustom = 2 };
enum MsgAlign { MsgRight = 0, MsgLeft = 1 };
enum IfSelect { IfSerial = 0, IfTcp = 1 };
enum AntCtrl { AntBoth = 0, AntInternal = 1, AntExternal = 2 };
constexpr int kQvalueAuto = 8;
constexpr int kLinkspeedRegisters = 8;
} // namespace Items

class PanelValues : public QObject
{
    Q_OBJECT
public:
    explicit PanelValues(QObject* parent = nullptr); // every control at its step-1 reset value

    bool contains(const QString& name) const { return m_values.contains(name); }
    QVariant value(const QString& name) const { return m_values.value(name); }
    // Converts to the control's kind; unknown names are ignored.
    void setValue(const QString& name, const QVariant& value);

    int index(const QString& name) const;     // combo item, -1 = nothing chosen
    bool checked(const QString& name) const;
    QString text(const QString& name) const;
    int position(const QString& name) const;  // sliders
    void setIndex(const QString& name, int index) { setValue(name, index); }
    void setChecked(const QString& name, bool on) { setValue(name, on); }
    void setText(const QString& name, const QString& text) { setValue(name, text); }
    void setPosition(const QString& name, int pos) { setValue(name, pos); }

    // Numbers typed into edits: "," and "." both count as the decimal separator
    // so values restored from other locales still read.
    double number(const QString& name, bool* ok = nullptr) const;
    int integer(const QString& name, bool* ok = nullptr) const;
    // Formats with the given decimals and the locale's separator.
    void setNumber(const QString& name, double value, int decimals = 0);

    // Write-only edits (passwords, key): shown and sent only while being edited.
    bool editing(const QString& name) const { return m_editing.value(name, false); }
    void setEditing(const QString& name, bool on);
    void hideSecrets(); // empty and hide AccessPwd, KillPwd and AuthKey

    // Step 1 of the factory picture for every control.
    void clearAll();

signals:
    void valueChanged(const QString& name);
    void editingChanged(const QString& name);

private:
    QHash<QString, QVariant> m_values;
    QHash<QString, bool> m_editing;
};

// Text form of a number for an edit with `decimals` places in the system locale.
QString FormatDecimal(double value, int decimals);
// Reads "2,5" and "2.5" alike; surrounding blanks are ignored.
double ParseDecimal(const QString& text, bool* ok);
// A typed "," or "." becomes the locale's decimal separator.
QChar ReplaceDecimalKey(QChar typed);
