#pragma once
// The port choice before each connection: TFormComm fills a selector, shows it
// modally and reads the choice back. The port dialog implements it in the GUI;
// PresetPortSelector answers with fixed values (command-line tools, tests).

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class PortSelector
{
public:
    virtual ~PortSelector() = default;

    // Called in this order by TFormComm::SelectPort.
    virtual void ShowBaudrates(bool shown, const QStringList& rates) = 0;
    virtual void ShowProtocols(bool shown, const QStringList& names) = 0;
    virtual void ShowAddresses(bool shown, const QStringList& addresses) = 0;
    virtual void AllowTcp(bool allow) = 0;
    virtual void SetPort(const QString& portName) = 0;
    virtual void SetBaudrate(int baud) = 0;
    virtual void SetProtocol(int index) = 0;
    virtual void SetAddress(int address) = 0;
    // Modal show; true for OK.
    virtual bool Execute() = 0;
    virtual QString GetPort() const = 0;
    virtual int GetBaudrate() const = 0;  // 0 when not a number
    virtual int GetProtocol() const = 0;
    virtual int GetAddress() const = 0;   // 0 when not a number
};

// Returns the preset choice (or Cancel) without asking anybody. Records what it
// was filled with.
class PresetPortSelector : public PortSelector
{
public:
    QString port;
    int baud = 9600;
    int protocol = 0;
    int address = 0;
    bool accept = true;

    // What TFormComm filled in.
    QStringList shownRates, shownProtocols, shownAddresses;
    bool tcpAllowed = false;
    QString filledPort;
    int filledBaud = 0, filledProtocol = 0, filledAddress = 0;

    void ShowBaudrates(bool, const QStringList& rates) override { shownRates = rates; }
    void ShowProtocols(bool, const QStringList& names) override { shownProtocols = names; }
    void ShowAddresses(bool, const QStringList& addresses) override { shownAddresses = addresses; }
    void AllowTcp(bool allow) override { tcpAllowed = allow; }
    void SetPort(const QString& p) override { filledPort = p; }
    void SetBaudrate(int b) override { filledBaud = b; }
    void SetProtocol(int i) override { filledProtocol = i; }
    void SetAddress(int a) override { filledAddress = a; }
    bool Execute() override { return accept; }
    QString GetPort() const override { return port; }
    int GetBaudrate() const override { return baud; }
    int GetProtocol() const override { return protocol; }
    int GetAddress() const override { return address; }
};

// A port choice made without asking anybody: every time this port and format
// (the command line's choice, a test's reader).
inline std::function<std::unique_ptr<PortSelector>()> PresetPortChoice(const QString& port, int baud = 9600,
                                                                       int protocol = 0, int address = 0)
{
    return [=]() -> std::unique_ptr<PortSelector> {
        auto preset = std::make_unique<PresetPortSelector>();
        preset->port = port;
        preset->baud = baud;
        preset->protocol = protocol;
        preset->address = address;
        return preset;
    };
}
