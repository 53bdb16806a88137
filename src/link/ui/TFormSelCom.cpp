/*
 * Builds the port-selection dialog that a caller drives through the PortSelector calls. The caller
 * fills the lists with the Show calls, allows typed TCP endpoints with AllowTcp, presets the
 * current values with the Set calls, runs Execute and reads the Get results. The serial list is
 * taken once at construction, sorted with SerialPortNameLess and shown as the name with its
 * description. The baud, protocol and address rows start hidden and appear only when their Show
 * call asks. UpdateEnabling greys the baud row for non-serial port text and the address row for
 * non-OSDP protocols, and reruns on each port-text or protocol change.
 */
#include "TFormSelCom.h"

#include "PortName.h"
#include "SerialPortList.h"
#include "UTools.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

// The list arrives by value so its copy can be sorted. stable_sort keeps ports that compare equal
// in the order given.
QStringList SerialPortItems(QList<SerialPortEntry> ports)
{
    std::stable_sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return SerialPortNameLess(a.first, b.first);
    });
    QStringList items;
    for (const auto& [name, description] : ports) {
        const QString friendly = description.trimmed();
        // Example: ("COM3", "USB Serial ") becomes "COM3 (USB Serial)", while ("COM3", "  ")
        // becomes plain "COM3".
        items << (friendly.isEmpty() ? name : name + QStringLiteral(" (") + friendly + QLatin1Char(')'));
    }
    return items;
}

QList<SerialPortEntry> SystemSerialPorts()
{
    QList<SerialPortEntry> ports;
    for (const SerialPortDetails& info : ListSerialPorts())
        ports.append({info.name, info.description});
    return ports;
}

// This delegates with the platform's current ports; tests can pass their own list to the other
// constructor.
TFormSelCom::TFormSelCom(QWidget* parent) : TFormSelCom(SystemSerialPorts(), parent) {}

TFormSelCom::TFormSelCom(const QList<SerialPortEntry>& ports, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSelCom"));
    setWindowTitle(QStringLiteral("Select Port"));

    // Every widget is parented to the dialog, so Qt deletes them with it.
    auto makeLabel = [this](const char* name, const char* text) {
        auto* label = new QLabel(QLatin1String(text), this);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    auto makeCombo = [this](const char* name) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->setMinimumWidth(260);
        return combo;
    };
    lblPort = makeLabel("lblPort", "Please select the communication port:");
    PortsComboBox = makeCombo("PortsComboBox");
    PortsComboBox->addItems(SerialPortItems(ports));
    // Typed endpoints must not end up in the list as new items.
    PortsComboBox->setInsertPolicy(QComboBox::NoInsert);
    lblBaudrate = makeLabel("lblBaudrate", "Baudrate:");
    BaudrateComboBox = makeCombo("BaudrateComboBox");
    lblProtocol = makeLabel("lblProtocol", "Communication protocol:");
    ProtocolCombobox = makeCombo("ProtocolCombobox");
    lblAddress = makeLabel("lblAddress", "Device address:");
    AddressCombobox = makeCombo("AddressCombobox");

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is pressed by Enter.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{lblPort, PortsComboBox, lblBaudrate, BaudrateComboBox,
                                                       lblProtocol, ProtocolCombobox, lblAddress, AddressCombobox})
        layout->addWidget(w);
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // These rows stay hidden until ShowBaudrates, ShowProtocols or ShowAddresses asks for them.
    for (QWidget* w : {static_cast<QWidget*>(lblBaudrate), static_cast<QWidget*>(BaudrateComboBox),
                       static_cast<QWidget*>(lblProtocol), static_cast<QWidget*>(ProtocolCombobox),
                       static_cast<QWidget*>(lblAddress), static_cast<QWidget*>(AddressCombobox)})
        w->setVisible(false);

    connect(PortsComboBox, &QComboBox::currentTextChanged, this, &TFormSelCom::UpdateEnabling);
    // currentTextChanged covers picks from the list, and editTextChanged covers typing once
    // AllowTcp has made the combo editable.
    connect(PortsComboBox, &QComboBox::editTextChanged, this, &TFormSelCom::UpdateEnabling);
    connect(ProtocolCombobox, &QComboBox::currentIndexChanged, this, &TFormSelCom::UpdateEnabling);
    UpdateEnabling();
}

void TFormSelCom::ShowBaudrates(bool shown, const QStringList& rates)
{
    lblBaudrate->setVisible(shown);
    BaudrateComboBox->setVisible(shown);
    // Each Show call replaces the list entirely, so a repeated call does not add duplicates.
    BaudrateComboBox->clear();
    BaudrateComboBox->addItems(rates);
    UpdateEnabling();
}

void TFormSelCom::ShowProtocols(bool shown, const QStringList& names)
{
    lblProtocol->setVisible(shown);
    ProtocolCombobox->setVisible(shown);
    ProtocolCombobox->clear();
    ProtocolCombobox->addItems(names);
    UpdateEnabling();
}

void TFormSelCom::ShowAddresses(bool shown, const QStringList& addresses)
{
    lblAddress->setVisible(shown);
    AddressCombobox->setVisible(shown);
    AddressCombobox->clear();
    AddressCombobox->addItems(addresses);
    UpdateEnabling();
}

void TFormSelCom::AllowTcp(bool allow)
{
    m_tcpAllowed = allow;
    // The text is taken before the items and editability change, since both can alter the current
    // text. setPortText puts it back afterwards.
    const QString text = GetPort();
    const int existing = PortsComboBox->findText(kTcpItem, Qt::MatchExactly);
    // The endpoint hint item is added at most once and removed again when TCP is turned off.
    if (allow && existing < 0)
        PortsComboBox->addItem(kTcpItem);
    else if (!allow && existing >= 0)
        PortsComboBox->removeItem(existing);
    PortsComboBox->setEditable(allow);
    if (allow)
        PortsComboBox->lineEdit()->setPlaceholderText(kTcpItem);
    setPortText(text);
    UpdateEnabling();
}

// An exact list match is selected. Otherwise only an editable combo takes free text, and a
// non-editable one keeps its current pick.
void TFormSelCom::setPortText(const QString& text)
{
    const int index = PortsComboBox->findText(text, Qt::MatchExactly);
    if (index >= 0)
        PortsComboBox->setCurrentIndex(index);
    else if (PortsComboBox->isEditable())
        PortsComboBox->setEditText(text);
}

void TFormSelCom::SetPort(const QString& portName)
{
    // An empty name skips the search. An editable combo is then cleared, and a non-editable one is
    // left unchanged.
    const int index = portName.isEmpty() ? -1 : FindInList(
        [this] {
            QStringList items;
            for (int i = 0; i < PortsComboBox->count(); ++i)
                items << PortsComboBox->itemText(i);
            return items;
        }(),
        portName);
    if (index >= 0) {
        PortsComboBox->setCurrentIndex(index);
    } else if (PortsComboBox->isEditable()) {
        // The selection is cleared first, so the typed endpoint is not shown while a list item is
        // still selected.
        PortsComboBox->setCurrentIndex(-1);
        PortsComboBox->setEditText(portName);
    }
    UpdateEnabling();
}

void TFormSelCom::SetBaudrate(int baud)
{
    // A rate that is not listed gives index -1, so nothing is selected and GetBaudrate returns 0.
    BaudrateComboBox->setCurrentIndex(BaudrateComboBox->findText(QString::number(baud), Qt::MatchExactly));
}

void TFormSelCom::SetProtocol(int index)
{
    // An index out of range clears the selection, and GetProtocol then returns -1.
    ProtocolCombobox->setCurrentIndex(index >= 0 && index < ProtocolCombobox->count() ? index : -1);
    UpdateEnabling();
}

void TFormSelCom::SetAddress(int address)
{
    const int index = AddressCombobox->findText(QString::number(address), Qt::MatchExactly);
    // An address that is not listed falls back to the "0" item; for example 200 shows 0 when the
    // list is 0 to 126.
    AddressCombobox->setCurrentIndex(index >= 0 ? index : AddressCombobox->findText(QStringLiteral("0")));
}

bool TFormSelCom::Execute() { return exec() == QDialog::Accepted; }

QString TFormSelCom::GetPort() const { return PortsComboBox->currentText().trimmed(); }

// An empty or non-numeric text gives 0 from toInt.
int TFormSelCom::GetBaudrate() const { return BaudrateComboBox->currentText().toInt(); }

int TFormSelCom::GetProtocol() const { return ProtocolCombobox->currentIndex(); }

int TFormSelCom::GetAddress() const { return AddressCombobox->currentText().toInt(); }

void TFormSelCom::UpdateEnabling()
{
    // isVisibleTo(this) tells whether a row will show once the dialog is visible, which also holds
    // before exec has shown it.
    if (m_tcpAllowed && BaudrateComboBox->isVisibleTo(this)) {
        const QString text = GetPort();
        // Baud applies only to a real serial port. Empty text, the hint item, or text that
        // ParsePortName reads as another kind greys it out.
        const bool serial = !text.isEmpty() && text != kTcpItem && ParsePortName(text).kind == PortKind::Serial;
        lblBaudrate->setEnabled(serial);
        BaudrateComboBox->setEnabled(serial);
    } else {
        lblBaudrate->setEnabled(true);
        BaudrateComboBox->setEnabled(true);
    }
    if (ProtocolCombobox->isVisibleTo(this) && AddressCombobox->isVisibleTo(this)) {
        // The protocol name is matched case-insensitively: "OSDP" enables the address row and
        // "STANDARD" greys it.
        const bool osdp = ProtocolCombobox->currentText().contains(QLatin1String("OSDP"), Qt::CaseInsensitive);
        lblAddress->setEnabled(osdp);
        AddressCombobox->setEnabled(osdp);
    } else {
        lblAddress->setEnabled(true);
        AddressCombobox->setEnabled(true);
    }
}

void TFormSelCom::showEvent(QShowEvent* event)
{
    // SetBaudrate and SetAddress do not rerun the rules, so they are applied once more when the
    // dialog appears.
    UpdateEnabling();
    QDialog::showEvent(event);
}
