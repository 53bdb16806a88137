/*
 * Holds the table of every side-bar control: its name, kind, backup section, combo items, reset
 * value, and whether a backup saves it. PanelValues keeps each control's current value by name.
 * Every write goes through setValue, which looks the name up in the table, normalises the value by
 * the control's kind and emits valueChanged only on a real change; unknown names are ignored.
 * Typed getters read values back with defaults, and the free helpers format and parse decimals
 * that use either separator.
 */
#include "PanelValues.h"

#include <QLocale>

namespace {

QStringList colourItems()
{
    return {"Off", "Green", "Red", "Yellow", "Blue", "Cyan", "Pink", "White"};
}

QStringList bankItems() { return {"RES", "EPC", "TID", "USER"}; }

QStringList numberItems(int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << QString::number(i);
    return items;
}

QList<ControlDef> buildControls()
{
    QList<ControlDef> c;
    // Combos reset to index 0 and checks to off; both kinds are saved in a backup.
    auto combo = [&c](const QString& section, const QString& name, const QStringList& items) {
        c.append({name, ControlKind::Combo, section, items, 0, true});
    };
    auto check = [&c](const QString& section, const QString& name) {
        c.append({name, ControlKind::Check, section, {}, false, true});
    };
    // Numeric edits reset to "0", text edits to empty.
    auto number = [&c](const QString& section, const QString& name) {
        c.append({name, ControlKind::Edit, section, {}, QStringLiteral("0"), true});
    };
    // Passing false keeps an edit out of the backup, as is done for the passwords and the key.
    auto textEdit = [&c](const QString& section, const QString& name, bool saved = true) {
        c.append({name, ControlKind::Edit, section, {}, QString(), saved});
    };
    auto slider = [&c](const QString& section, const QString& name, int reset = 0, bool saved = true) {
        c.append({name, ControlKind::Slider, section, {}, reset, saved});
    };

    const QString rd = "readdata";
    combo(rd, "ReadData", {"ANY TAG", "TORVE", "TORVE TWOFOLD", "Custom"});
    check(rd, "chkSelectEnable");
    combo(rd, "SelectMode", {"Matching", "Non-matching"});
    combo(rd, "SelectBank", bankItems());
    number(rd, "SelectPointer");
    number(rd, "SelectMask");
    check(rd, "chkAccessPwd");
    check(rd, "chkKillPwd");
    check(rd, "chkAuthKey");
    check(rd, "chkDiversifyKey");
    check(rd, "chkReadEnable");
    combo(rd, "ReadBank", bankItems());
    number(rd, "ReadWordAddr");
    number(rd, "ReadWordLen");
    textEdit(rd, "AccessPwd", false);
    textEdit(rd, "KillPwd", false);
    textEdit(rd, "AuthKey", false);

    const QString qz = "torveqz";
    check(qz, "chkTorveQZ_Enabled");
    check(qz, "chkTorveQZ_Decimal");
    check(qz, "chkTorveQZ_AddCustCode");
    check(qz, "chkTorveQZ_ChkCustCode");
    check(qz, "chkTorveQZ_OtherFormats");
    // DIP checks enter the table from 8 down to 1, which is the order PanelControlNames returns
    // them in.
    for (int i = 8; i >= 1; --i)
        check(qz, QString("chkDIP%1").arg(i));

    const QString rl = "relay_timing";
    number(rl, "HoldTime");
    number(rl, "VehicleTime");
    check(rl, "chkAutoRelay");
    number(rl, "Offtime");
    check(rl, "chkRandomOff");

    const QString led = "ledctrl";
    combo(led, "EditLedCtrlMode", {"Remote (inputs)", "Automatic", "Direct (serial cmd)"});
    combo(led, "EditLedCtrlDirect", colourItems());
    combo(led, "EditLedCtrl80", colourItems());
    combo(led, "EditLedCtrl01", colourItems());
    combo(led, "EditLedCtrl02", colourItems());
    combo(led, "EditLedCtrl40", colourItems());
    // The brightness slider is not a panel setting of the backup; it keeps
    // its middle position as the factory picture.
    slider(led, "SliderLedBrightness", 10, false);

    const QString out = "output";
    check(out, "chkSerialDump");
    check(out, "chkSerialRepeat");
    check(out, "chkRepeatHoldtime");
    check(out, "chkEnableVehicles");
    combo(out, "EditIFSelect", {"RS422/RS485", "TCP/IP"});
    check(out, "chkVexaFlagsClkDbl");

    const QString ex = "outputextra";
    combo(ex, "EditOutputExtraSelect", {"Disabled", "Wiegand", "Magstripe"});
    combo(ex, "EditOutputExtraSource", {"EPC number", "Custom read data"});
    combo(ex, "EditOutputExtraAlign", {"Full", "Right", "Left"});
    number(ex, "EditOutputExtraLen");
    number(ex, "EditOutputExtraOffset");
    check(ex, "chkOutputExtraConstEnable");
    number(ex, "EditOutputExtraCLen");
    number(ex, "EditOutputExtraCVal");
    combo(ex, "EditOutputExtraCPos", {"Before data", "After data"});
    check(ex, "chkWiegandAddParity");
    check(ex, "chkWiegandOverrule");
    check(ex, "chkMagstripeAddSSL");
    check(ex, "chkMagstripeAddPPA");
    check(ex, "chkMagstripeBin2Bcd");

    const QString msg = "outputmsg";
    combo(msg, "EditOutputMsgSource", {"All", "EPC number", "Custom read data"});
    combo(msg, "EditOutputMsgAlign", {"Right", "Left"});
    number(msg, "EditOutputMsgLen");
    number(msg, "EditOutputMsgOffset");
    textEdit(msg, "EditOutputMsgPrefix");
    textEdit(msg, "EditOutputMsgSuffix");
    check(msg, "chkOutputMsgAddCRLF");
    check(msg, "chkOutputMsgAddAntno");
    check(msg, "chkOutputMsgAddLen");
    check(msg, "chkOutputMsgAddStat");
    check(msg, "chkOutputMsgAddPC");
    check(msg, "chkOutputMsgDeister");

    // Two register bits shown on the frequency panel; not part of a backup.
    c.append({"chkHop", ControlKind::Check, "frequency", {}, false, false});
    c.append({"chkRunPower", ControlKind::Check, "frequency", {}, false, false});

    const QString rr = "readrange";
    slider(rr, "SliderSqLevel");
    number(rr, "EditSqLevel");
    slider(rr, "SliderTxLevel");
    slider(rr, "SliderTxLevelVX");

    const QString ant = "antenna";
    combo(ant, "EditAntCtrl", {"Internal + external", "Internal only", "External only"});
    for (int a = 0; a < 2; ++a) {
        number(ant, QString("EditAntCfgPowerLevel%1").arg(a));
        number(ant, QString("EditAntCfgDwellTime%1").arg(a));
        number(ant, QString("EditAntCfgInvCycles%1").arg(a));
    }

    const QString tr = "transceiver";
    // The numbers 0..7 come first, then Auto select at index 8.
    combo(tr, "Qvalue", numberItems(8) << "Auto select");
    combo(tr, "Qmax", numberItems(8));
    combo(tr, "Linkspeed", {"640 kHz", "320 kHz", "256 kHz", "213 kHz", "160 kHz", "80 kHz", "73 kHz",
                            "40 kHz", "Use registers"});
    combo(tr, "Decoding", {"FM0", "Miller 2", "Miller 4", "Miller 8"});
    combo(tr, "TxPw", {"0.27 Tari", "0.35 Tari", "0.44 Tari", "0.50 Tari"});
    combo(tr, "TxOne", {"1.50 Tari", "1.66 Tari", "1.83 Tari", "2.00 Tari"});
    combo(tr, "TxSession", {"S0 ", "S1", "S2", "S3"});
    combo(tr, "Tari", {QString::fromUtf8("6.25 µs"), QString::fromUtf8("12.5 µs"), QString::fromUtf8("25 µs")});
    combo(tr, "RxPreamble", {"Short", "Long"});
    combo(tr, "DivRatio", {"Linkspeed", "DR=8", "DR=64/3"});
    check(tr, "chkTargetSL");
    return c;
}

} // namespace

const QList<ControlDef>& PanelControls()
{
    // Built once on first use; the pointers returned by FindPanelControl point into this list.
    static const QList<ControlDef> controls = buildControls();
    return controls;
}

const ControlDef* FindPanelControl(const QString& name)
{
    // The name index is built on the first lookup; a repeated name would map to its last entry.
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> h;
        const auto& all = PanelControls();
        for (int i = 0; i < all.size(); ++i)
            h.insert(all[i].name, i);
        return h;
    }();
    auto it = byName.constFind(name);
    return it == byName.constEnd() ? nullptr : &PanelControls()[*it];
}

QStringList PanelControlNames(const QString& section)
{
    // Names come in table order; an unknown section gives an empty list.
    QStringList names;
    for (const auto& c : PanelControls())
        if (c.section == section)
            names << c.name;
    return names;
}

QString FormatDecimal(double value, int decimals)
{
    return QLocale::system().toString(value, 'f', decimals);
}

double ParseDecimal(const QString& text, bool* ok)
{
    // Either separator is accepted: the system decimal point and any comma become a point, then
    // the C locale parses. E.g. " 3,5 " gives 3.5, while 1.234,5 becomes 1.234.5, fails and gives
    // 0 with ok false. Empty text also gives 0 with ok false.
    QString t = text.trimmed();
    t.replace(QLocale::system().decimalPoint(), QStringLiteral("."));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool good = false;
    const double v = t.isEmpty() ? 0.0 : QLocale::c().toDouble(t, &good);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

QChar ReplaceDecimalKey(QChar typed)
{
    // Maps a typed comma or point to the system decimal separator, and keeps the typed key when
    // the locale reports none.
    if (typed == QLatin1Char(',') || typed == QLatin1Char('.')) {
        const QString sep = QLocale::system().decimalPoint();
        return sep.isEmpty() ? typed : sep.at(0);
    }
    return typed;
}

PanelValues::PanelValues(QObject* parent)
    : QObject(parent)
{
    // Filling every control with its reset value stores every known name, so the getters need
    // their fallbacks only for unknown names.
    clearAll();
}

void PanelValues::clearAll()
{
    for (const auto& c : PanelControls())
        setValue(c.name, c.resetValue);
    for (const QString& n : {QStringLiteral("AccessPwd"), QStringLiteral("KillPwd"), QStringLiteral("AuthKey")})
        setEditing(n, false);
}

void PanelValues::setValue(const QString& name, const QVariant& value)
{
    const ControlDef* def = FindPanelControl(name);
    if (!def)
        return;
    QVariant v;
    switch (def->kind) {
    case ControlKind::Combo: {
        bool ok = false;
        int i = value.toInt(&ok);
        // A combo value that is not an integer or lies outside -1..items-1 becomes -1, e.g. 5 for
        // the two-item SelectMode. Slider positions are not clamped here; the rules do that.
        if (!ok || i < -1 || i >= def->items.size())
            i = -1;
        v = i;
        break;
    }
    case ControlKind::Check: v = value.toBool(); break;
    case ControlKind::Edit: v = value.toString(); break;
    case ControlKind::Slider: v = value.toInt(); break;
    }
    auto it = m_values.find(name);
    // Equal values emit nothing, so rules that rewrite the same value do not set off the change
    // handlers again.
    if (it != m_values.end() && *it == v)
        return;
    m_values.insert(name, v);
    emit valueChanged(name);
}

// A missing combo reads as -1 (no selection); the other getters fall back to false, empty or 0.
int PanelValues::index(const QString& name) const { return m_values.value(name, -1).toInt(); }
bool PanelValues::checked(const QString& name) const { return m_values.value(name).toBool(); }
QString PanelValues::text(const QString& name) const { return m_values.value(name).toString(); }
int PanelValues::position(const QString& name) const { return m_values.value(name).toInt(); }

double PanelValues::number(const QString& name, bool* ok) const { return ParseDecimal(text(name), ok); }

// Plain integer parse of the trimmed text, not locale-aware: 12.5 fails and gives 0 with ok false.
int PanelValues::integer(const QString& name, bool* ok) const
{
    bool good = false;
    const int v = text(name).trimmed().toInt(&good);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

void PanelValues::setNumber(const QString& name, double value, int decimals)
{
    // With zero decimals the value is rounded, e.g. 2.5 gives 3; otherwise it is formatted in the
    // system locale.
    setText(name, decimals == 0 ? QString::number(qRound64(value)) : FormatDecimal(value, decimals));
}

void PanelValues::setEditing(const QString& name, bool on)
{
    // The first call for a name always emits, even when it sets false; later calls emit only on a
    // change.
    if (m_editing.value(name, false) == on && m_editing.contains(name))
        return;
    m_editing.insert(name, on);
    emit editingChanged(name);
}

void PanelValues::hideSecrets()
{
    // Empties the password and key texts and takes each out of edit mode.
    for (const QString& n : {QStringLiteral("AccessPwd"), QStringLiteral("KillPwd"), QStringLiteral("AuthKey")}) {
        setText(n, QString());
        setEditing(n, false);
    }
}
