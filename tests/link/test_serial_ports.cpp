// The serial port list: its order and the table a terminal prints.
#include "SerialPortList.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST(SerialPorts, OrderedByFamilyThenNumber)
{
    QStringList names{"/dev/ttyUSB10", "/dev/ttyS1", "/dev/ttyUSB2", "/dev/ttyS", "/dev/ttyACM0", "/dev/ttyUSB1"};
    std::sort(names.begin(), names.end(), SerialPortNameLess);
    EXPECT_EQ(names, QStringList({"/dev/ttyACM0", "/dev/ttyS", "/dev/ttyS1", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10"}));
    // What the machine has right now comes in that order too.
    const QList<SerialPortDetails> ports = ListSerialPorts();
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), [](const auto& a, const auto& b) {
        return SerialPortNameLess(a.name, b.name);
    }));
}

TEST(SerialPorts, TableShowsWhatThePlatformReports)
{
    SerialPortDetails adapter{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI", 0x0403, 0x6001};
    SerialPortDetails builtIn{"/dev/ttyS0", "", "", "", -1, -1};
    EXPECT_EQ(SerialPortTable({adapter, builtIn}),
              QStringList({"PORT          DESCRIPTION      MAKER  SERIAL NUMBER  USB ID",
                           "/dev/ttyUSB0  FT232R USB UART  FTDI   A50285BI       0403:6001",
                           "/dev/ttyS0    -                -      -              -"}));
    EXPECT_EQ(SerialPortTable({}), QStringList{"No serial ports found."});
}
