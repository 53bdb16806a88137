// Every side-bar panel's Set, then Get, against reader-sim: the reader holds
// what was written and the controls come back as they were.
#include "LinkTestSupport.h"
#include "SessionFixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>

namespace {

class SidebarSim : public testsupport::SessionFixture
{
protected:
    void connectSim(int type, const QString& firmware)
    {
        ASSERT_TRUE(sim.start({"--tcp-server", "0", "--verbose", "--type", QString::number(type), "--firmware", firmware}));
        ASSERT_TRUE(connectPort(sim.address()));
        ASSERT_TRUE(comm.SendCommand("010101", 1000, false));
        ASSERT_EQ(identity.ReaderType, type);
        ASSERT_TRUE(io.RefreshRegisters(true));
    }

    // Command texts the reader has received so far (from its traffic log).
    QStringList received()
    {
        m_log += QString::fromLocal8Bit(sim.proc.readAllStandardError());
        QStringList texts;
        for (const QString& line : m_log.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("reader-sim: < ")))
                texts << line.mid(14).trimmed();
        return texts;
    }

    QMap<QString, QVariant> section(const QString& name) const
    {
        QMap<QString, QVariant> m;
        for (const QString& n : PanelControlNames(name))
            if (FindPanelControl(n)->saved)
                m.insert(n, values.value(n));
        return m;
    }

private:
    QString m_log;
};

struct PanelTrip
{
    const char* name;
    const char* section;
    std::function<void(PanelValues&, int readerType)> setup;
    std::function<bool(PanelController&)> set, get;
};

const PanelTrip kTrips[] = {
    {"ReadData", "readdata",
     [](PanelValues& v, int) {
         v.setIndex("ReadData", Items::Custom);
         v.setChecked("chkReadEnable", true);
         v.setIndex("ReadBank", 2);
         v.setText("ReadWordAddr", "3");
         v.setText("ReadWordLen", "6");
         v.setChecked("chkSelectEnable", true);
         v.setIndex("SelectMode", Items::NonMatching);
         v.setIndex("SelectBank", 1);
         v.setText("SelectPointer", "32");
         v.setText("SelectMask", "3034");
         v.setChecked("chkAccessPwd", true);
         v.setChecked("chkDiversifyKey", true);
     },
     [](PanelController& c) { return c.btnSetReadDataClick(); }, [](PanelController& c) { return c.btnGetReadDataClick(); }},
    {"TorveQZ", "torveqz",
     [](PanelValues& v, int type) {
         v.setChecked("chkTorveQZ_Enabled", true);
         v.setChecked("chkTorveQZ_AddCustCode", true);
         v.setChecked("chkTorveQZ_OtherFormats", true);
         if (type == 3)
             v.setChecked("chkDIP3", true);
     },
     [](PanelController& c) { return c.btnSetTorveQZClick(); }, [](PanelController& c) { return c.btnGetTorveQZClick(); }},
    {"Relay", "relay_timing",
     [](PanelValues& v, int) {
         v.setText("HoldTime", FormatDecimal(2.5, 1));
         v.setText("VehicleTime", FormatDecimal(7.5, 1));
         v.setText("Offtime", "250");
         v.setChecked("chkAutoRelay", false);
         v.setChecked("chkRandomOff", false);
     },
     [](PanelController& c) { return c.btnSetRelayClick(); }, [](PanelController& c) { return c.btnGetRelayClick(); }},
    {"LedCtrl", "ledctrl",
     [](PanelValues& v, int) {
         v.setIndex("EditLedCtrlMode", Items::LedRemote);
         v.setIndex("EditLedCtrl01", 3);
         v.setIndex("EditLedCtrl02", 5);
         v.setIndex("EditLedCtrl40", 7);
         v.setIndex("EditLedCtrl80", 2);
     },
     [](PanelController& c) { return c.btnSetLedCtrlClick(); }, [](PanelController& c) { return c.btnGetLedCtrlClick(); }},
    {"Output", "output",
     [](PanelValues& v, int type) {
         v.setChecked("chkSerialDump", false);
         v.setChecked("chkRepeatHoldtime", true);
         v.setChecked("chkEnableVehicles", false);
         if (type == 3) {
             v.setIndex("EditIFSelect", Items::IfTcp);
             v.setChecked("chkVexaFlagsClkDbl", true);
         }
     },
     [](PanelController& c) { return c.btnSetOutputClick(); }, [](PanelController& c) { return c.btnGetOutputClick(); }},
    {"OutputExtra", "outputextra",
     [](PanelValues& v, int) {
         v.setIndex("EditOutputExtraSelect", Items::ExtraWiegand);
         v.setIndex("EditOutputExtraSource", Items::SourceCustom);
         v.setIndex("EditOutputExtraAlign", Items::AlignLeft);
         v.setText("EditOutputExtraLen", "26");
         v.setText("EditOutputExtraOffset", "8");
         v.setChecked("chkWiegandAddParity", true);
         v.setChecked("chkOutputExtraConstEnable", true);
         v.setText("EditOutputExtraCLen", "12");
         v.setText("EditOutputExtraCVal", "300");
         v.setIndex("EditOutputExtraCPos", Items::ConstAfter);
     },
     [](PanelController& c) { return c.btnSetOutputExtraClick(); },
     [](PanelController& c) { return c.btnGetOutputExtraClick(); }},
    {"OutputMsg", "outputmsg",
     [](PanelValues& v, int) {
         v.setIndex("EditOutputMsgSource", Items::MsgEpc);
         v.setIndex("EditOutputMsgAlign", Items::MsgRight);
         v.setText("EditOutputMsgLen", "12");
         v.setText("EditOutputMsgOffset", "2");
         v.setText("EditOutputMsgPrefix", "<STX>");
         v.setText("EditOutputMsgSuffix", "<ETX>");
         v.setChecked("chkOutputMsgAddStat", false);
         v.setChecked("chkOutputMsgAddAntno", true);
     },
     [](PanelController& c) { return c.btnSetOutputMsgClick(); }, [](PanelController& c) { return c.btnGetOutputMsgClick(); }},
};

struct TripCase
{
    PanelTrip trip;
    int readerType;
};

class PanelRoundTrip : public SidebarSim, public ::testing::WithParamInterface<TripCase>
{
};

TEST_P(PanelRoundTrip, GetRestoresWhatSetWrote)
{
    const PanelTrip& trip = GetParam().trip;
    connectSim(GetParam().readerType, "0999");
    ASSERT_TRUE(trip.get(panels)); // the reader's own picture first
    trip.setup(values, identity.ReaderType);
    const auto written = section(trip.section);

    ASSERT_TRUE(trip.set(panels)) << prompts.texts().join(" | ").toStdString();
    panels.ResetControls();
    table.reset();
    ASSERT_NE(section(trip.section), written);
    ASSERT_TRUE(trip.get(panels)) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(section(trip.section), written);
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(" | ").toStdString();
}

std::vector<TripCase> tripCases()
{
    std::vector<TripCase> cases;
    for (int type : {1, 3})
        for (const PanelTrip& t : kTrips)
            cases.push_back({t, type});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelRoundTrip, ::testing::ValuesIn(tripCases()), [](const auto& info) {
    return QStringLiteral("%1_type%2").arg(info.param.trip.name).arg(info.param.readerType).toStdString();
});

TEST_F(SidebarSim, PasswordsAreSentOnceAndNeverComeBack)
{
    connectSim(2, "0999");
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkAccessPwd", true);
    values.setChecked("chkAuthKey", true);
    panels.btnEditPasswordClick("AccessPwd");
    values.setText("AccessPwd", "89ABCDEF");
    panels.btnEditPasswordClick("AuthKey");
    values.setText("AuthKey", "00112233445566778899AABBCCDDEEFF");
    ASSERT_TRUE(panels.btnSetReadDataClick()) << prompts.texts().join(" | ").toStdString();
    for (const char* secret : {"AccessPwd", "AuthKey"}) {
        EXPECT_TRUE(values.text(secret).isEmpty()) << secret;
        EXPECT_FALSE(values.editing(secret)) << secret;
    }
    ASSERT_TRUE(panels.btnGetReadDataClick());
    EXPECT_TRUE(values.checked("chkAccessPwd"));
    EXPECT_TRUE(values.text("AccessPwd").isEmpty());
    const QStringList texts = received();
    EXPECT_EQ(texts.filter("89ABCDEF").size(), 1);
    EXPECT_EQ(texts.filter(QRegularExpression("^0155[0-9A-F]{32}$")).size(), 1);

    // A second Set keeps the reader's password and key: the flags only.
    ASSERT_TRUE(panels.btnSetReadDataClick());
    const QStringList again = received().mid(texts.size());
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.first(), "01021C00000000000000000000");
}

TEST_F(SidebarSim, CustomerCodesKeepTheReaderCapacity)
{
    connectSim(1, "0999"); // room for 10 codes
    CustomerCodeList& codes = session.Panels().customerCodes();
    panels.setCustomerCodeEditor([&] {
        for (int gf = 1; gf <= 12; ++gf)
            codes.add(kKindGF, GfCodeWord(gf), 3); // as a list restored for a larger model
        state.customerCodesChanged = true;
        return true;
    });
    ASSERT_TRUE(panels.lblCustCodeClick());
    EXPECT_FALSE(state.customerCodesChanged);

    // The reader reports the ten it took; a raw list beyond its room is cut too.
    ASSERT_TRUE(comm.SendCommand("020C", 1000, false));
    ASSERT_EQ(codes.count(), 10);
    EXPECT_EQ(codes.entry(9), (CustomerCode{kKindGF, GfCodeWord(10)}));
    QString raw = "020C0C";
    for (int gf = 21; gf <= 32; ++gf)
        raw += QStringLiteral("08%1").arg(gf, 4, 16, QLatin1Char('0')).toUpper();
    ASSERT_TRUE(comm.SendCommand(raw, 1000, false));
    ASSERT_EQ(codes.count(), 10);
    EXPECT_EQ(codes.entry(0), (CustomerCode{kKindGF, GfCodeWord(21)}));

    // The QZ Get brings back the first code of each kind.
    codes.empty();
    ASSERT_TRUE(panels.btnGetTorveQZClick());
    ASSERT_EQ(codes.count(), 1);
    EXPECT_EQ(CustomerCodeText(codes.entry(0).kind, codes.entry(0).word), "GF021");
}

TEST_F(SidebarSim, RefusedSetKeepsItsSecondCommandBack)
{
    connectSim(1, "0999");
    // The reader refuses the read-data command; the AES key must not follow.
    sim.control("FAULT fail,code=0102,count=1,status=5");
    values.setIndex("ReadData", Items::Custom);
    values.setChecked("chkAuthKey", true);
    panels.btnEditPasswordClick("AuthKey");
    values.setText("AuthKey", "00112233445566778899AABBCCDDEEFF");
    prompts.answers.enqueue(UserPrompts::Answer::Abort);
    EXPECT_FALSE(panels.btnSetReadDataClick());
    EXPECT_TRUE(received().filter(QRegularExpression("^0155")).isEmpty());
}

TEST_F(SidebarSim, TagEventsFollowTheFormatSet)
{
    connectSim(1, "0999");
    TagReporter reporter;
    reporter.setFormatSource([this] {
        const QByteArray& b = state.outputMessage;
        return OutputMessageFormat::fromBytes(reinterpret_cast<const uint8_t*>(b.constData()), int(b.size()));
    });
    QStringList lines;
    dispatcher.setTagEventHandler([&](const QString& line) {
        lines << line;
        reporter.ParseTagEvent(line);
    });
    values.setText("EditOutputMsgPrefix", "ID:");
    values.setChecked("chkOutputMsgAddStat", false);
    ASSERT_TRUE(panels.btnSetOutputMsgClick());

    sim.control("TAG");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lines.isEmpty(); }, 3000));
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("ID:"))) << lines.first().toStdString();
    EXPECT_EQ(reporter.list().count(), 1);
}

TEST_F(SidebarSim, RelayActivation)
{
    connectSim(2, "0999");
    EXPECT_TRUE(panels.btnActivateRelayClick());
    EXPECT_EQ(comm.LastReplyText().left(4), "0106");
}

} // namespace
