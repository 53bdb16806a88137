#pragma once
// The one fixture of the tests that need the program's core: the reader
// session as the window and tessaro-cli build it, answered by the in-memory
// FakeReader (no socket), or by reader-sim for end-to-end rows. Shortcuts name
// the session's parts as the tests use them.

#include "FakeReader.h"
#include "PanelController.h"
#include "PanelSession.h"
#include "PanelValues.h"
#include "PortSelector.h"
#include "ReaderIdentity.h"
#include "ReaderSession.h"
#include "Regions.h"
#include "RegisterIO.h"
#include "RegisterSession.h"
#include "RegisterTable.h"
#include "ReplyDispatcher.h"
#include "ScriptedPrompts.h"
#include "SimProcess.h"
#include "StartupSequence.h"
#include "TFormComm.h"
#include "TagReporter.h"
#include "TestSupport.h"
#include "UCustCodes.h"

#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

// The reader session without a window, with the prompts answered from a
// script. Members are declared so that the readers outlive the session.
class SessionFixture : public ::testing::Test
{
protected:
    FakeReader reader;
    SimProcess sim;
    ScriptedPrompts prompts;
    ReaderSession session{prompts};

    TFormComm& comm = session.Comm();
    ReaderIdentity& identity = session.Identity();
    ReplyDispatcher& dispatcher = session.Dispatcher();
    RegisterTable& table = session.Registers().table();
    RegisterIO& io = session.Registers().io();
    FrequencyRegions& regions = session.Registers().regions();
    PanelValues& values = session.Panels().values();
    PanelState& state = session.Panels().state();
    CustomerCodeList& codes = session.Panels().customerCodes();
    PanelController& panels = session.Panels().controller();
    TagReporter& reporter = session.Reporter();

    void TearDown() override { comm.Disconnect(true); }

    // Connects through a preset port choice and waits until bytes can flow.
    // Without `startup` the link runs no start-up sequence of its own.
    bool connectPort(const QString& port, int protocol = kProtocolStandard, int address = 0, bool startup = false,
                     int baud = 9600)
    {
        session.Startup().setEnabled(startup);
        if (!comm.ConnectTo(port, baud, protocol, address, true))
            return false;
        return waitUntil([&] { return comm.IsConnected(); }, 5000);
    }

    // The in-memory reader, identified as the start-up sequence does.
    bool connectReader()
    {
        reader.plugInto(comm.Port());
        return connectPort(FakeReader::portName()) && comm.SendCommand(QStringLiteral("010101"), 1000, false);
    }

    // Every saved control of the panels, for comparing two pictures.
    QMap<QString, QVariant> savedPanelValues() const
    {
        QMap<QString, QVariant> m;
        for (const ControlDef& c : PanelControls())
            if (c.saved)
                m.insert(c.name, values.value(c.name));
        return m;
    }

    // reader-sim on loopback TCP with `args`, identified.
    bool connectSim(const QStringList& args, int protocol = kProtocolStandard, int address = 0)
    {
        if (!sim.start(QStringList{QStringLiteral("--tcp-server"), QStringLiteral("0")} + args))
            return false;
        return connectPort(sim.address(), protocol, address) && comm.SendCommand(QStringLiteral("010101"), 1000, false);
    }
};

} // namespace testsupport
