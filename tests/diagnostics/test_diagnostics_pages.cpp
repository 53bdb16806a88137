// The "Spectrum", "RF Debug" and "Tag activity" pages in the main window
// against reader-sim: the start controls and their enabling, the traces in
// the chart, snapshot and "Clear screen", the page change to the tag list,
// the axes per reader type, the arrows, the activity graph, the saved files
// and the settings.

#include "ActivityPage.h"
#include "IniFile.h"
#include "RfDebug.h"
#include "RfDebugPage.h"
#include "SessionFixture.h"
#include "SpectrumPage.h"
#include "SpectrumSweep.h"
#include "TFormMain.h"
#include "TagActivity.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

class DiagnosticsPages : public testsupport::SessionFixture
{
protected:
    QTemporaryDir dir;
    SpectrumSweep& sweep = session.Sweep();
    QString settingsPath = dir.filePath("Tessaro.ini");
    std::unique_ptr<TFormMain> w;
    SpectrumPage* spectrum = nullptr;
    RfDebugPage* rfPage = nullptr;
    ActivityPage* activity = nullptr;

    void TearDown() override
    {
        if (w)
            w->close();
        w.reset();
        SessionFixture::TearDown();
    }

    void make()
    {
        MainWindowOptions options;
        options.settingsPath = settingsPath;
        options.autoUpdateAllowed = false;
        w = std::make_unique<TFormMain>(session, options);
        w->SetUserMode(UserModeExpert);
        w->resize(1000, 700);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        spectrum = w->findChild<SpectrumPage*>();
        rfPage = w->findChild<RfDebugPage*>();
        activity = w->findChild<ActivityPage*>();
        ASSERT_TRUE(spectrum && rfPage && activity);
    }
    // Starts reader-sim and connects the window to it, identified. Its
    // firmware is up to date, so no update is recommended first.
    void connectWindowToSim(const QStringList& args)
    {
        ASSERT_TRUE(sim.start(QStringList{"--tcp-server", "0", "--firmware", "300"} + args));
        make();
        prompts.answers.enqueue(UserPrompts::Answer::No); // "Read configuration settings from reader now?"
        ASSERT_TRUE(w->ConnectTo(sim.address()));
        // The start-up sequence has ended with that offer.
        ASSERT_TRUE(waitUntil([&] { return prompts.answers.isEmpty() && !comm.IsCommandPending(); }, 5000));
        ASSERT_EQ(prompts.texts(), QStringList{"Read configuration settings from reader now?"});
        prompts.shown.clear();
    }
    void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    int shownPoints(QLineSeries* series)
    {
        spectrum->flush();
        return int(series->count());
    }
};

} // namespace

TEST_F(DiagnosticsPages, SweepFromTheSpectrumPage)
{
    connectWindowToSim({"--type", "1", "--sweep-rate", "500"});
    w->PageControl1->setCurrentIndex(TFormMain::TabSpectrum);
    EXPECT_TRUE(w->PageControl1->isTabVisible(TFormMain::TabSpectrum));

    // The range: an invalid edit disables the start controls and is marked.
    type(spectrum->StartFreq, "86x");
    EXPECT_FALSE(spectrum->btnSweepStart1->isEnabled());
    EXPECT_FALSE(spectrum->mnuSweepStartCont_TxOn->isEnabled());
    EXPECT_FALSE(spectrum->StartFreq->styleSheet().isEmpty());
    type(spectrum->StartFreq, "865,0");
    type(spectrum->StopFreq, "868");
    spectrum->StepFreq->setCurrentIndex(4); // 500 kHz: 7 frequencies
    EXPECT_TRUE(spectrum->btnSweepStart1->isEnabled());
    EXPECT_TRUE(spectrum->StartFreq->styleSheet().isEmpty());
    EXPECT_FALSE(spectrum->btnSweepStop->isEnabled());

    spectrum->btnSweepStart5->click(); // "Start sweep (tx on)"
    EXPECT_EQ(comm.LastCommandText(), QStringLiteral("0109000521CA21E80005"));
    EXPECT_FALSE(spectrum->btnSweepStart5->isEnabled());
    EXPECT_TRUE(spectrum->btnSweepStop->isEnabled());
    EXPECT_EQ(spectrum->AxisBottom->min(), 865.0);
    EXPECT_EQ(spectrum->AxisBottom->max(), 868.0);
    ASSERT_TRUE(waitUntil([&] { return sweep.SweepState() == 0; }, 5000));
    EXPECT_TRUE(spectrum->btnSweepStart5->isEnabled());
    EXPECT_EQ(shownPoints(spectrum->SeriesRSSI1), 7);
    EXPECT_EQ(shownPoints(spectrum->SeriesREFL1), 7);
    EXPECT_EQ(spectrum->SeriesRSSI1->at(0), QPointF(865.0, sweep.trace(SweepTraceId::Rssi).at(0).value));
    EXPECT_TRUE(spectrum->Chart1->legend()->isVisible());
    EXPECT_TRUE(spectrum->markerShown());
    // The sweep's mixer DC values are on the RF debug chart too.
    EXPECT_EQ(session.RFDebug().arrows().size(), 7u);

    // Snapshot, then "Clear screen" twice: snapshot first, then the live trace.
    spectrum->btnSnapshot->click();
    EXPECT_EQ(shownPoints(spectrum->SeriesSnapshot), 7);
    EXPECT_EQ(shownPoints(spectrum->SeriesRSSI1), 0);
    EXPECT_EQ(shownPoints(spectrum->SeriesREFL1), 0);
    spectrum->btnSweepStart1->click(); // tx off: RSSI only
    ASSERT_TRUE(waitUntil([&] { return sweep.SweepState() == 0; }, 5000));
    EXPECT_EQ(shownPoints(spectrum->SeriesRSSI1), 7);
    EXPECT_FALSE(spectrum->Chart1->legend()->isVisible());
    w->mnuClearScreen->trigger();
    EXPECT_EQ(shownPoints(spectrum->SeriesSnapshot), 0);
    EXPECT_EQ(shownPoints(spectrum->SeriesRSSI1), 7);
    w->mnuClearScreen->trigger();
    EXPECT_EQ(shownPoints(spectrum->SeriesRSSI1), 0);
    EXPECT_FALSE(spectrum->markerShown());
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_F(DiagnosticsPages, TheTagListStopsAContinuousSweep)
{
    connectWindowToSim({"--type", "1", "--sweep-rate", "200"});
    w->PageControl1->setCurrentIndex(TFormMain::TabSpectrum);
    spectrum->mnuSweepStartCont_NoTx->trigger();
    EXPECT_EQ(sweep.SweepState(), 3);
    ASSERT_TRUE(waitUntil([&] { return sweep.trace(SweepTraceId::Rssi).size() > 5; }, 5000));

    w->PageControl1->setCurrentIndex(TFormMain::TabTagList);
    EXPECT_EQ(comm.LastCommandText(), QStringLiteral("01090002000000000000"));
    EXPECT_EQ(sweep.SweepState(), 2);
    ASSERT_TRUE(waitUntil([&] { return sweep.SweepState() == 0; }, 3000));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_F(DiagnosticsPages, LongRangeAxesAndTheSecondTrace)
{
    // The long-range model's built-in firmware is 3.30.
    connectWindowToSim({"--type", "3", "--firmware", "330", "--sweep-rate", "500", "--sweep-traces", "2"});
    EXPECT_EQ(spectrum->AxisLeft->max(), 81);
    EXPECT_EQ(spectrum->AxisRight->min(), -30);
    EXPECT_EQ(spectrum->AxisRight->max(), 51);
    EXPECT_TRUE(spectrum->AxisRight->isVisible());
    // No RF debug page for the long-range model.
    EXPECT_FALSE(w->PageControl1->isTabVisible(TFormMain::TabRFDebug));

    w->PageControl1->setCurrentIndex(TFormMain::TabSpectrum);
    sweep.setRange(902, 928);
    spectrum->mnuSweepStart1_TxOn->trigger();
    ASSERT_TRUE(waitUntil([&] { return sweep.SweepState() == 0; }, 8000));
    EXPECT_EQ(shownPoints(spectrum->SeriesRSSI1), 27);
    EXPECT_EQ(shownPoints(spectrum->SeriesREFL2), 27);
    // The second port is tuned to 915 MHz: its best return loss is there.
    const SweepTrace& second = sweep.trace(SweepTraceId::Reflection2);
    EXPECT_LT(second.valueAt(9150).value_or(0), second.valueAt(9020).value_or(0) - 10);
    for (QLegendMarker* m : spectrum->Chart1->legend()->markers())
        EXPECT_TRUE(m->isVisible() || m->series() == spectrum->SeriesSnapshot);
}

TEST_F(DiagnosticsPages, RfDebugArrows)
{
    connectWindowToSim({"--type", "1"});
    ASSERT_TRUE(w->PageControl1->isTabVisible(TFormMain::TabRFDebug));
    w->PageControl1->setCurrentIndex(TFormMain::TabRFDebug);
    EXPECT_EQ(rfPage->ArrowSize->text(), QStringLiteral("0.0"));
    EXPECT_TRUE(rfPage->btnRFDebugStart->isEnabled());
    EXPECT_FALSE(rfPage->btnRFDebugStop->isEnabled());
    rfPage->btnRFDebugStart->click();
    ASSERT_TRUE(waitUntil([&] { return session.RFDebug().arrows().size() >= 5; }, 5000));
    EXPECT_FALSE(rfPage->btnRFDebugStart->isEnabled());
    EXPECT_TRUE(rfPage->btnRFDebugStop->isEnabled());
    EXPECT_NE(rfPage->ArrowSize->text(), QStringLiteral("0.0"));
    // The arrows and the circles are drawn: the chart is not one colour.
    const QImage picture = rfPage->ChartView2->grab().toImage();
    EXPECT_GT(picture.pixelColor(picture.width() / 2, picture.height() / 2).blue(), 0);

    rfPage->btnRFDebugStop->click();
    ASSERT_TRUE(waitUntil([&] { return !session.RFDebug().running(); }, 3000));
    EXPECT_TRUE(rfPage->btnRFDebugStart->isEnabled());
    w->mnuClearScreen->trigger();
    EXPECT_TRUE(session.RFDebug().arrows().empty());

    // Changing to the tag list stops a running stream.
    rfPage->btnRFDebugStart->click();
    ASSERT_TRUE(waitUntil([&] { return !session.RFDebug().arrows().empty(); }, 5000));
    w->PageControl1->setCurrentIndex(TFormMain::TabTagList);
    EXPECT_EQ(comm.LastCommandText(), QStringLiteral("010500"));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_F(DiagnosticsPages, ActivityGraphOfTheTagsRead)
{
    connectWindowToSim({"--tag-rate", "50"});
    EXPECT_FALSE(w->PageControl1->isTabVisible(TFormMain::TabActivity));
    w->mnuViewActivity->trigger();
    EXPECT_TRUE(w->PageControl1->isTabVisible(TFormMain::TabActivity));
    EXPECT_EQ(w->PageControl1->currentIndex(), TFormMain::TabActivity);
    ASSERT_EQ(activity->SeriesActivity->count(), TagActivity::kMinutes);
    const auto shownTotal = [&] {
        activity->flush();
        double total = 0;
        for (const QPointF& p : activity->SeriesActivity->points())
            total += p.y();
        return total;
    };
    ASSERT_TRUE(waitUntil([&] { return shownTotal() >= 20; }, 5000));
    comm.Disconnect(true);
    w->mnuClearScreen->trigger();
    EXPECT_EQ(shownTotal(), 0);
    EXPECT_EQ(session.Activity().ringPosition(), -1);
}

TEST_F(DiagnosticsPages, SavedChartAndTraces)
{
    make();
    const uint8_t m[] = {0x44, 0x83, 0x04};
    sweep.PlotSweepPoint(8660, m, 3);
    sweep.PlotSweepPoint(8670, m, 1);
    w->PageControl1->setCurrentIndex(TFormMain::TabSpectrum);
    QString next;
    spectrum->setPathChooser([&](const QString&, const QString&, const QString&) { return next; });

    next = dir.filePath("chart.png");
    spectrum->mnuSaveChartPng->trigger();
    QFile png(next);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_TRUE(png.read(8).startsWith("\x89PNG"));
    png.close();

    next = dir.filePath("traces.csv");
    spectrum->mnuSaveTracesCsv->trigger();
    QFile csv(next);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(csv.readAll()),
              QStringLiteral("Frequency [MHz],RSSI,Snapshot,Reflection,Reflection 2\r\n"
                             "866.0,8,,13.98,\r\n867.0,8,,,\r\n"));
    csv.close();
    EXPECT_TRUE(prompts.shown.isEmpty());

    // A file that cannot be written: the message, and the old file as it was.
    testsupport::UnwritableFolder locked(dir.path());
    if (!locked.locked())
        GTEST_SKIP() << "the folder cannot be locked here";
    sweep.PlotSweepPoint(8680, m, 1);
    spectrum->mnuSaveTracesCsv->trigger();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.startsWith(QStringLiteral("Error: cannot write"))) << prompts.shown[0].text.toStdString();
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_FALSE(csv.readAll().contains("868.0"));
    locked.release();
}

TEST_F(DiagnosticsPages, SettingsOfTheSpectrum)
{
    make();
    type(spectrum->StartFreq, "865.5");
    type(spectrum->StopFreq, "870");
    spectrum->StepFreq->setCurrentIndex(2);
    spectrum->chkPeakHold->setChecked(true);
    w->close();
    w.reset();
    IniFile ini(settingsPath);
    EXPECT_TRUE(ini.toText().contains(
        QStringLiteral("[spectrum]\r\nregion=240\r\nstartfreq=865.5\r\nstopfreq=870\r\nstepfreq=2\r\nmaxhold=1\r\n")))
        << ini.toText().toStdString();

    // Read back by the next window (the session's sweep starts from defaults).
    sweep.setRange(860, 930);
    sweep.setMaxHold(false);
    make();
    EXPECT_EQ(spectrum->StartFreq->text(), QStringLiteral("865.5"));
    EXPECT_EQ(spectrum->StopFreq->text(), QStringLiteral("870.0"));
    EXPECT_EQ(spectrum->StepFreq->currentIndex(), 2);
    EXPECT_TRUE(spectrum->chkPeakHold->isChecked());
}
