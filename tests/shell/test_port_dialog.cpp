// The port dialog as the communication module drives it before a connection:
// its lists, its preselection and its enabling rules.

#include "ScriptedPrompts.h"
#include "TFormComm.h"
#include "TFormSelCom.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Shows the dialog through TFormComm::SelectPort; `act` runs once it is up.
struct Session
{
    ScriptedPrompts prompts;
    TFormComm comm{&prompts};
    QList<SerialPortEntry> ports;
    QString port;
    int baud = 0, protocol = 0, address = 0;

    bool run(const std::function<void(TFormSelCom&)>& act)
    {
        comm.SetPortSelectorFactory([this, act]() -> std::unique_ptr<PortSelector> {
            auto dialog = std::make_unique<TFormSelCom>(ports);
            TFormSelCom* d = dialog.get();
            QTimer::singleShot(0, d, [d, act] {
                if (!testsupport::waitUntil([d] { return QApplication::activeModalWidget() == d; }, 5000))
                    return d->reject();
                act(*d);
            });
            return dialog;
        });
        return comm.SelectPort(port, baud, protocol, address);
    }
};

} // namespace

TEST(PortDialog, SerialItemsAreSortedByNumberWithTheirDescriptions)
{
    EXPECT_EQ(SerialPortItems({{"COM10", "USB Serial Port"}, {"COM9", ""}, {"COM3", "  Communications Port "}}),
              QStringList({"COM3 (Communications Port)", "COM9", "COM10 (USB Serial Port)"}));
    EXPECT_EQ(SerialPortItems({{"/dev/ttyUSB10", ""}, {"/dev/ttyS1", ""}, {"/dev/ttyUSB2", "FT232R"}}),
              QStringList({"/dev/ttyS1", "/dev/ttyUSB2 (FT232R)", "/dev/ttyUSB10"}));
}

TEST(PortDialog, FilledFromTheCurrentSettings)
{
    Session s;
    s.ports = {{"COM9", "Bluetooth"}, {"COM10", "USB Serial Port"}};
    s.comm.SetPortName("com10");
    s.comm.SetBaudRate(57600);
    s.comm.SetProtocol(kProtocolOsdp);
    s.comm.SetDeviceAddress(5);
    ASSERT_TRUE(s.run([](TFormSelCom& d) {
        EXPECT_EQ(d.windowTitle(), "Select Port");
        EXPECT_EQ(items(d.PortsComboBox),
                  QStringList({"COM9 (Bluetooth)", "COM10 (USB Serial Port)", "hostname:portnumber"}));
        EXPECT_TRUE(d.PortsComboBox->isEditable());
        EXPECT_EQ(d.PortsComboBox->currentText(), "COM10 (USB Serial Port)");
        EXPECT_EQ(items(d.BaudrateComboBox),
                  QStringList({"1200", "2400", "9600", "19200", "38400", "57600", "115200"}));
        EXPECT_EQ(d.BaudrateComboBox->currentText(), "57600");
        EXPECT_EQ(items(d.ProtocolCombobox), QStringList({"STANDARD", "OSDP"}));
        EXPECT_EQ(d.ProtocolCombobox->currentText(), "OSDP");
        EXPECT_EQ(d.AddressCombobox->count(), 127);
        EXPECT_EQ(d.AddressCombobox->itemText(126), "126");
        EXPECT_EQ(d.AddressCombobox->currentText(), "5");
        // A serial port with OSDP: everything applies.
        EXPECT_TRUE(d.BaudrateComboBox->isEnabled());
        EXPECT_TRUE(d.AddressCombobox->isEnabled());
        d.btnOK->click();
    }));
    EXPECT_EQ(s.port, "COM10 (USB Serial Port)");
    EXPECT_EQ(s.baud, 57600);
    EXPECT_EQ(s.protocol, kProtocolOsdp);
    EXPECT_EQ(s.address, 5);
}

TEST(PortDialog, EnablingFollowsPortTextAndProtocol)
{
    Session s;
    s.comm.SetPortName("reader.local:10001");
    s.comm.SetDeviceAddress(200);
    ASSERT_TRUE(s.run([](TFormSelCom& d) {
        // No serial port known: only the TCP item; a host name stays typed text.
        EXPECT_EQ(items(d.PortsComboBox), QStringList({"hostname:portnumber"}));
        EXPECT_EQ(d.PortsComboBox->currentText(), "reader.local:10001");
        EXPECT_EQ(d.AddressCombobox->currentText(), "0"); // 200 is not in the list
        EXPECT_FALSE(d.BaudrateComboBox->isEnabled());
        EXPECT_FALSE(d.lblBaudrate->isEnabled());
        EXPECT_FALSE(d.AddressCombobox->isEnabled()); // STANDARD

        d.PortsComboBox->lineEdit()->setText("COM4");
        EXPECT_TRUE(d.BaudrateComboBox->isEnabled());
        d.PortsComboBox->lineEdit()->setText("server:10002");
        EXPECT_FALSE(d.BaudrateComboBox->isEnabled());

        d.ProtocolCombobox->setCurrentIndex(kProtocolOsdp);
        EXPECT_TRUE(d.AddressCombobox->isEnabled());
        EXPECT_TRUE(d.lblAddress->isEnabled());
        d.ProtocolCombobox->setCurrentIndex(kProtocolStandard);
        EXPECT_FALSE(d.AddressCombobox->isEnabled());
        d.btnOK->click();
    }));
    EXPECT_EQ(s.port, "server:10002");
    EXPECT_EQ(s.protocol, kProtocolStandard);
}

TEST(PortDialog, EmptyPortOrCancelIsNoChoice)
{
    Session s;
    s.ports = {{"COM1", ""}};
    EXPECT_FALSE(s.run([](TFormSelCom& d) {
        d.PortsComboBox->setCurrentIndex(-1);
        d.PortsComboBox->lineEdit()->setText("   ");
        d.btnOK->click();
    }));
    EXPECT_FALSE(s.run([](TFormSelCom& d) { d.btnCancel->click(); }));
}
