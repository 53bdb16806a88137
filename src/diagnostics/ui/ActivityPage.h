#pragma once
// The "Tag activity" page: the chart Chart3 of tag events per minute over the
// day, from the session's activity counts; redrawn at most once per frame.

#include <QWidget>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QTimer;
class QValueAxis;
class TagActivity;

class ActivityPage : public QWidget
{
    Q_OBJECT
public:
    // The counts belong to the session and must outlive the page.
    explicit ActivityPage(TagActivity& activity, QWidget* parent = nullptr);

    // Brings the series up to the counts now (otherwise once per frame).
    void flush();

    QChartView* ChartView3;
    QChart* Chart3;
    QLineSeries* SeriesActivity;
    QDateTimeAxis* AxisTime;
    QValueAxis* AxisCount;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TagActivity& m_activity;
    QTimer* m_frame;
    bool m_dirty = true;
    int m_axisMaximum = 0;
};
