#pragma once
// The program's register objects wired to a link that is connected to a
// FakeRegisterReader over loopback TCP.

#include "CommReplyLink.h"
#include "FakeRegisterReader.h"
#include "RegisterIO.h"
#include "RegisterTable.h"
#include "Regions.h"
#include "ReplyDispatcher.h"
#include "ReplyLink.h"
#include "ScriptedPrompts.h"
#include "TFormComm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

class RegisterFixture : public ::testing::Test
{
protected:
    FakeRegisterReader reader;
    ScriptedPrompts prompts;
    TFormComm comm{&prompts};
    ReaderIdentity identity;
    ReplyDispatcher dispatcher{identity, prompts};
    CommReplyLink link{comm}; // adapter only: the fixture routes lines itself
    RegisterTable table;
    RegisterIO io{comm, table, dispatcher};
    FrequencyRegions regions{table, dispatcher};

    void SetUp() override
    {
        dispatcher.setLink(&link);
        comm.SetReplyDispatcher([this](const QString& line) { dispatcher.DispatchReply(line); });
        io.install();
        regions.install();
        regions.attach(&comm, &io, &prompts);
        regions.LoadRegions(QString()); // built-in table
    }

    // Connects, answers no start-up questions, and learns the reader type.
    bool connectReader()
    {
        comm.SetPortSelectorFactory([this] {
            auto s = std::make_unique<PresetPortSelector>();
            s->port = reader.portName();
            return std::unique_ptr<PortSelector>(std::move(s));
        });
        if (!comm.Connect(true))
            return false;
        comm.SetStartupSuppressed(true);
        if (!testsupport::waitUntil([this] { return comm.IsConnected(); }, 5000))
            return false;
        return comm.SendCommand(QStringLiteral("010101"), 1000, false);
    }

    QStringList writes() const
    {
        QStringList w;
        for (const QString& t : reader.texts())
            if (t.startsWith(QLatin1String("0103")))
                w << t;
        return w;
    }
};
