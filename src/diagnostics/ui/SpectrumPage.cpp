#include "SpectrumPage.h"

#include "ChartFiles.h"
#include "SpectrumSweep.h"
#include "UserPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsEllipseItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>

namespace {

constexpr int kFrameMs = 16; // the series follow the traces once per frame
constexpr int kAllTraces = (1 << kSweepTraceCount) - 1;
constexpr int kMarkerRadius = 5;
const QColor kRssiColour(0, 138, 207);

QString invalidStyle()
{
    return QStringLiteral("QLineEdit { background-color: #FFC8C8; }");
}

} // namespace

SpectrumPage::SpectrumPage(SpectrumSweep& sweep, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent), m_sweep(sweep), m_prompts(prompts)
{
    setObjectName(QStringLiteral("tsSpectrum"));
    m_frame = new QTimer(this);
    m_frame->setSingleShot(true);
    m_frame->setInterval(kFrameMs);
    connect(m_frame, &QTimer::timeout, this, &SpectrumPage::flush);

    buildControls();
    buildChart();

    connect(&m_sweep, &SpectrumSweep::pointPlotted, this, [this](int trace) { markDirty(1 << trace); });
    connect(&m_sweep, &SpectrumSweep::tracesReset, this, [this] { markDirty(kAllTraces); });
    connect(&m_sweep, &SpectrumSweep::legendChanged, this, [this] { markDirty(0); });
    connect(&m_sweep, &SpectrumSweep::rangeChanged, this, [this] {
        refreshInputs();
        refreshAxis();
    });
    refreshInputs();
    refreshAxis();
    markDirty(kAllTraces);
}

void SpectrumPage::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);

    const auto edit = [this, row](const char* name, const QString& label) {
        row->addWidget(new QLabel(label, this));
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaximumWidth(70);
        e->setAlignment(Qt::AlignRight);
        row->addWidget(e);
        row->addWidget(new QLabel(QStringLiteral("MHz"), this));
        return e;
    };
    StartFreq = edit("StartFreq", QStringLiteral("Start"));
    StopFreq = edit("StopFreq", QStringLiteral("Stop"));
    const auto takeText = [this](QLineEdit* e, bool start) {
        connect(e, &QLineEdit::textEdited, this, [this, start](const QString& text) {
            if (start)
                m_sweep.setStartFreqText(text);
            else
                m_sweep.setStopFreqText(text);
        });
        // A valid value is shown with its one decimal once the edit is left.
        connect(e, &QLineEdit::editingFinished, this, [this, e, start] {
            if (const std::optional<double> v = OnFrequencyValidate(e->text())) {
                if (start)
                    m_sweep.setStartFreqText(SweepFrequencyText(*v));
                else
                    m_sweep.setStopFreqText(SweepFrequencyText(*v));
            }
        });
    };
    takeText(StartFreq, true);
    takeText(StopFreq, false);

    row->addWidget(new QLabel(QStringLiteral("Step"), this));
    StepFreq = new QComboBox(this);
    StepFreq->setObjectName(QStringLiteral("StepFreq"));
    StepFreq->addItems(SweepStepItems());
    row->addWidget(StepFreq);
    connect(StepFreq, &QComboBox::currentIndexChanged, this, [this](int i) { m_sweep.setStepIndex(i); });

    chkPeakHold = new QCheckBox(QStringLiteral("Max hold"), this);
    chkPeakHold->setObjectName(QStringLiteral("chkPeakHold"));
    row->addWidget(chkPeakHold);
    connect(chkPeakHold, &QCheckBox::toggled, this, [this](bool on) { m_sweep.setMaxHold(on); });
    row->addStretch(1);

    // The start controls: two buttons sharing the pop-up menu of all four modes.
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    PopSweep = new QMenu(this);
    PopSweep->setObjectName(QStringLiteral("PopSweep"));
    const auto& controls = SweepStartControls();
    QAction* items[4] = {};
    for (int i = 2; i < 6; ++i) {
        if (i == 4)
            PopSweep->addSeparator();
        QAction* a = PopSweep->addAction(QString::fromLatin1(controls[size_t(i)].caption));
        a->setObjectName(QLatin1String(controls[size_t(i)].name));
        const int mode = controls[size_t(i)].mode;
        connect(a, &QAction::triggered, this, [this, mode] { m_sweep.btnSweepStart1Click(mode); });
        items[i - 2] = a;
    }
    mnuSweepStart1_NoTx = items[0];
    mnuSweepStartCont_NoTx = items[1];
    mnuSweepStart1_TxOn = items[2];
    mnuSweepStartCont_TxOn = items[3];
    QToolButton* starts[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(controls[size_t(i)].name));
        b->setText(QString::fromLatin1(controls[size_t(i)].caption));
        b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setMenu(PopSweep);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        const int mode = controls[size_t(i)].mode;
        connect(b, &QToolButton::clicked, this, [this, mode] { m_sweep.btnSweepStart1Click(mode); });
        buttons->addWidget(b);
        starts[i] = b;
    }
    btnSweepStart1 = starts[0];
    btnSweepStart5 = starts[1];
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    btnSweepStop = button("btnSweepStop", QStringLiteral("Stop"));
    btnTraceClear = button("btnTraceClear", QStringLiteral("Trace clear"));
    btnSnapshot = button("btnSnapshot", QStringLiteral("Snapshot"));
    buttons->addStretch(1);
    connect(btnSweepStop, &QPushButton::clicked, this, [this] { m_sweep.btnSweepStopClick(); });
    connect(btnTraceClear, &QPushButton::clicked, this, [this] { m_sweep.mnuClearScreenClick(); });
    connect(btnSnapshot, &QPushButton::clicked, this, [this] { m_sweep.btnSnapshotClick(); });
}

void SpectrumPage::buildChart()
{
    Chart1 = new QChart;
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setTitle(QStringLiteral("Spectrum analyzer"));
    Chart1->legend()->setVisible(false);
    Chart1->legend()->setAlignment(Qt::AlignRight);

    AxisBottom = new QValueAxis(Chart1);
    AxisBottom->setTitleText(QStringLiteral("Frequency [MHz]"));
    AxisBottom->setLabelFormat(QStringLiteral("%.0f"));
    AxisLeft = new QValueAxis(Chart1);
    AxisLeft->setTitleText(QStringLiteral("RSSI"));
    AxisLeft->setRange(0, 31);
    AxisLeft->setLabelFormat(QStringLiteral("%.0f"));
    AxisRight = new QValueAxis(Chart1);
    AxisRight->setTitleText(QStringLiteral("Reflection"));
    AxisRight->setRange(0, 45);
    AxisRight->setLabelFormat(QStringLiteral("%.0f"));
    AxisRight->setVisible(false);
    Chart1->addAxis(AxisBottom, Qt::AlignBottom);
    Chart1->addAxis(AxisLeft, Qt::AlignLeft);
    Chart1->addAxis(AxisRight, Qt::AlignRight);

    const auto series = [this](const char* name, SweepTraceId id, const QColor& colour, QValueAxis* axis) {
        auto* s = new QLineSeries(Chart1);
        s->setObjectName(QLatin1String(name));
        s->setName(SweepTraceTitle(id));
        QPen pen(colour);
        pen.setWidth(id == SweepTraceId::Rssi ? 2 : 1);
        s->setPen(pen);
        Chart1->addSeries(s);
        s->attachAxis(AxisBottom);
        s->attachAxis(axis);
        return s;
    };
    // Added last first: the legend lists the traces in reverse order, and
    // the live RSSI trace is drawn on top.
    SeriesREFL2 = series("SeriesREFL2", SweepTraceId::Reflection2, QColor(255, 0, 255), AxisRight);
    SeriesREFL1 = series("SeriesREFL1", SweepTraceId::Reflection1, QColor(255, 0, 0), AxisRight);
    SeriesSnapshot = series("SeriesSnapshot", SweepTraceId::Snapshot, QColor(128, 128, 128), AxisLeft);
    SeriesRSSI1 = series("SeriesRSSI1", SweepTraceId::Rssi, kRssiColour, AxisLeft);
    SeriesRSSI1->setPointsVisible(true);
    SeriesRSSI1->setMarkerSize(6);

    // The newest point: a circle of radius 5 in the trace's colour.
    m_marker = new QGraphicsEllipseItem(Chart1);
    m_marker->setPen(QPen(Qt::black, 1));
    m_marker->setBrush(kRssiColour);
    m_marker->setZValue(100);
    m_marker->setVisible(false);
    connect(Chart1, &QChart::plotAreaChanged, this, [this] { placeMarker(); });

    ChartView1 = new QChartView(Chart1, this);
    ChartView1->setObjectName(QStringLiteral("ChartView1"));
    ChartView1->setRenderHint(QPainter::Antialiasing, false);
    layout()->addWidget(ChartView1);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(ChartView1, 1);

    PopupChart = new QMenu(this);
    PopupChart->setObjectName(QStringLiteral("PopupChart"));
    mnuSaveChartPng = PopupChart->addAction(QStringLiteral("Save chart as PNG ..."));
    mnuSaveChartPng->setObjectName(QStringLiteral("mnuSaveChartPng"));
    mnuSaveTracesCsv = PopupChart->addAction(QStringLiteral("Save traces as CSV ..."));
    mnuSaveTracesCsv->setObjectName(QStringLiteral("mnuSaveTracesCsv"));
    connect(mnuSaveChartPng, &QAction::triggered, this, &SpectrumPage::mnuSaveChartPngClick);
    connect(mnuSaveTracesCsv, &QAction::triggered, this, &SpectrumPage::mnuSaveTracesCsvClick);
    ChartView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ChartView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupChart->popup(ChartView1->mapToGlobal(at)); });
}

void SpectrumPage::refreshInputs()
{
    const auto show = [](QLineEdit* e, const QString& text, bool valid) {
        if (e->text() != text)
            e->setText(text);
        // The numeric edit's error display.
        e->setStyleSheet(valid ? QString() : invalidStyle());
    };
    show(StartFreq, m_sweep.startFreqText(), m_sweep.startFreqValid());
    show(StopFreq, m_sweep.stopFreqText(), m_sweep.stopFreqValid());
    if (StepFreq->currentIndex() != m_sweep.stepIndex())
        StepFreq->setCurrentIndex(m_sweep.stepIndex());
    if (chkPeakHold->isChecked() != m_sweep.maxHold())
        chkPeakHold->setChecked(m_sweep.maxHold());
}

void SpectrumPage::refreshAxis()
{
    double lo = m_sweep.axisMinimum();
    double hi = m_sweep.axisMaximum();
    if (hi <= lo) { // one frequency: a range around it
        lo -= 0.5;
        hi += 0.5;
    }
    AxisBottom->setRange(lo, hi);
    m_marker->setVisible(false);
}

void SpectrumPage::ApplyAxes(int leftMaximum, int rightMinimum, int rightMaximum, bool rightShown)
{
    if (AxisLeft->max() != leftMaximum)
        AxisLeft->setRange(0, leftMaximum);
    if (AxisRight->min() != rightMinimum || AxisRight->max() != rightMaximum)
        AxisRight->setRange(rightMinimum, rightMaximum);
    AxisRight->setVisible(rightShown);
}

void SpectrumPage::markDirty(int traceMask)
{
    m_dirty |= traceMask;
    // A hidden chart catches up when it is shown.
    if (!m_frame->isActive() && isVisible())
        m_frame->start();
}

void SpectrumPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    flush();
}

void SpectrumPage::flush()
{
    m_frame->stop();
    QLineSeries* series[kSweepTraceCount] = {SeriesRSSI1, SeriesSnapshot, SeriesREFL1, SeriesREFL2};
    for (int t = 0; t < kSweepTraceCount; ++t) {
        if (!(m_dirty & (1 << t)))
            continue;
        const std::vector<QPointF> points = m_sweep.trace(SweepTraceId(t)).chartPoints();
        series[t]->replace(QList<QPointF>(points.begin(), points.end()));
    }
    m_dirty = 0;

    // The legend and which traces it lists.
    Chart1->legend()->setVisible(m_sweep.legendVisible());
    for (int t = 0; t < kSweepTraceCount; ++t) {
        const bool listed = m_sweep.inLegend(SweepTraceId(t));
        for (QLegendMarker* marker : Chart1->legend()->markers(series[t]))
            if (marker->isVisible() != listed)
                marker->setVisible(listed);
    }
    placeMarker();
}

void SpectrumPage::placeMarker()
{
    const std::optional<QPointF> last = m_sweep.lastPoint();
    if (!last || !Chart1->plotArea().isValid()) {
        m_marker->setVisible(false);
        return;
    }
    const QPointF at = Chart1->mapToPosition(*last, SeriesRSSI1);
    m_marker->setRect(at.x() - kMarkerRadius, at.y() - kMarkerRadius, 2 * kMarkerRadius, 2 * kMarkerRadius);
    // A point on the axis' end lies on the plot area's edge.
    m_marker->setVisible(Chart1->plotArea().adjusted(-1, -1, 1, 1).contains(at));
}

bool SpectrumPage::markerShown() const
{
    return m_marker->isVisible();
}

bool SpectrumPage::saveChartPng(const QString& path, QString* error)
{
    flush();
    return SaveWidgetPng(ChartView1, path, error);
}

bool SpectrumPage::saveTracesCsv(const QString& path, QString* error)
{
    return SaveTextFile(path, m_sweep.traces().toCsv(), error);
}

QString SpectrumPage::choosePath(const QString& caption, const QString& suggestedName, const QString& filter)
{
    if (m_pathChooser)
        return m_pathChooser(caption, suggestedName, filter);
    return QFileDialog::getSaveFileName(this, caption, QDir::home().filePath(suggestedName), filter);
}

void SpectrumPage::showError(const QString& text)
{
    m_prompts.error(text);
}

void SpectrumPage::mnuSaveChartPngClick()
{
    const QString path = choosePath(QStringLiteral("Save chart"), QStringLiteral("spectrum.png"),
                                    QStringLiteral("PNG images (*.png);;All files (*)"));
    QString error;
    if (!path.isEmpty() && !saveChartPng(path, &error))
        showError(QStringLiteral("Error: cannot write %1 (%2)").arg(QDir::toNativeSeparators(path), error));
}

void SpectrumPage::mnuSaveTracesCsvClick()
{
    const QString path = choosePath(QStringLiteral("Save traces"), QStringLiteral("spectrum.csv"),
                                    QStringLiteral("CSV files (*.csv);;All files (*)"));
    QString error;
    if (!path.isEmpty() && !saveTracesCsv(path, &error))
        showError(QStringLiteral("Error: cannot write %1 (%2)").arg(QDir::toNativeSeparators(path), error));
}
