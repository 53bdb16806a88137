#pragma once
// The "RF Debug" page: Start and Stop of the stream, the length of the last
// arrow, and the chart Chart2 ("Reflected power") with the reference circles
// under the session's mixer DC arrows.

#include <QWidget>

class QChart;
class QChartView;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QValueAxis;
class MixerArrowItem;
class RfDebug;

class RfDebugPage : public QWidget
{
    Q_OBJECT
public:
    // The stream belongs to the session and must outlive the page.
    explicit RfDebugPage(RfDebug& rf, QWidget* parent = nullptr);

    QPushButton* btnRFDebugStart;
    QPushButton* btnRFDebugStop;
    QLineEdit* ArrowSize;
    QChartView* ChartView2;
    QChart* Chart2;
    QValueAxis* AxisA;
    QValueAxis* AxisB;
    QLineSeries* Circles[5];
    MixerArrowItem* SeriesDBG; // the arrows

private:
    RfDebug& m_rf;
};
