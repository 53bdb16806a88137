#pragma once
// The "Spectrum" page: the range, step and max-hold inputs, the start
// controls with their pop-up menu PopSweep, and the chart Chart1 with the
// RSSI, snapshot and reflection traces of the session's sweep. A view of
// SpectrumSweep: the series follow its traces once per frame, so a fast
// stream of points costs one redraw per frame. The chart's pop-up menu saves
// it as PNG and its traces as CSV.

#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGraphicsEllipseItem;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class SpectrumSweep;
class UserPrompts;

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

class SpectrumPage : public QWidget
{
    Q_OBJECT
public:
    // The sweep belongs to the session and must outlive the page; boxes go
    // through `prompts`.
    SpectrumPage(SpectrumSweep& sweep, UserPrompts& prompts, QWidget* parent = nullptr);

    // The left and right axes as the window's rules set them per reader type.
    void ApplyAxes(int leftMaximum, int rightMinimum, int rightMaximum, bool rightShown);
    // Brings the series up to the sweep's traces now (otherwise once per frame).
    void flush();
    // Where "Save ..." writes; by default a file dialog.
    using PathChooser = std::function<QString(const QString& caption, const QString& suggestedName,
                                              const QString& filter)>;
    void setPathChooser(PathChooser chooser) { m_pathChooser = std::move(chooser); }

    // Written atomically; false with the reason.
    bool saveChartPng(const QString& path, QString* error = nullptr);
    bool saveTracesCsv(const QString& path, QString* error = nullptr);

    bool markerShown() const;

    // ---- controls (named as the window's rules and the tests know them) ----
    QLineEdit* StartFreq;
    QLineEdit* StopFreq;
    QComboBox* StepFreq;
    QCheckBox* chkPeakHold;
    QToolButton* btnSweepStart1;
    QToolButton* btnSweepStart5;
    QMenu* PopSweep;
    QAction* mnuSweepStart1_NoTx;
    QAction* mnuSweepStartCont_NoTx;
    QAction* mnuSweepStart1_TxOn;
    QAction* mnuSweepStartCont_TxOn;
    QPushButton* btnSweepStop;
    QPushButton* btnTraceClear;
    QPushButton* btnSnapshot;
    QChartView* ChartView1;
    QChart* Chart1;
    QLineSeries* SeriesRSSI1;
    QLineSeries* SeriesSnapshot;
    QLineSeries* SeriesREFL1;
    QLineSeries* SeriesREFL2;
    QValueAxis* AxisBottom;
    QValueAxis* AxisLeft;
    QValueAxis* AxisRight;
    QMenu* PopupChart;
    QAction* mnuSaveChartPng;
    QAction* mnuSaveTracesCsv;

public slots:
    void mnuSaveChartPngClick();
    void mnuSaveTracesCsvClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildChart();
    void refreshInputs();
    void refreshAxis();
    void markDirty(int traceMask);
    void placeMarker();
    void showError(const QString& text);
    QString choosePath(const QString& caption, const QString& suggestedName, const QString& filter);

    SpectrumSweep& m_sweep;
    UserPrompts& m_prompts;
    QTimer* m_frame;
    QGraphicsEllipseItem* m_marker = nullptr;
    int m_dirty = 0; // one bit per trace
    PathChooser m_pathChooser;
};
