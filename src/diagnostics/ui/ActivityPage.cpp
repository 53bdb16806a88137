#include "ActivityPage.h"

#include "TagActivity.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <algorithm>

namespace {

constexpr int kFrameMs = 16;

// The x value of a minute of the day: a time on a fixed day.
qreal minuteValue(int minute)
{
    return qreal(QDateTime(QDate(2000, 1, 1), QTime(minute / 60, minute % 60)).toMSecsSinceEpoch());
}

} // namespace

ActivityPage::ActivityPage(TagActivity& activity, QWidget* parent) : QWidget(parent), m_activity(activity)
{
    setObjectName(QStringLiteral("tsActivity"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    Chart3 = new QChart;
    Chart3->setObjectName(QStringLiteral("Chart3"));
    Chart3->legend()->setVisible(false);
    AxisTime = new QDateTimeAxis(Chart3);
    AxisTime->setFormat(QStringLiteral("hh:mm"));
    AxisTime->setTickCount(13);
    AxisTime->setRange(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QDateTime(QDate(2000, 1, 1), QTime(23, 59)));
    AxisCount = new QValueAxis(Chart3);
    AxisCount->setTitleText(QStringLiteral("Tag count"));
    AxisCount->setRange(0, TagActivity::kFixedMaximum);
    AxisCount->setLabelFormat(QStringLiteral("%.0f"));
    Chart3->addAxis(AxisTime, Qt::AlignBottom);
    Chart3->addAxis(AxisCount, Qt::AlignLeft);

    SeriesActivity = new QLineSeries(Chart3);
    SeriesActivity->setObjectName(QStringLiteral("SeriesActivity"));
    SeriesActivity->setName(QStringLiteral("Activity"));
    SeriesActivity->setColor(Qt::red);
    SeriesActivity->setPointsVisible(true);
    SeriesActivity->setMarkerSize(6);
    Chart3->addSeries(SeriesActivity);
    SeriesActivity->attachAxis(AxisTime);
    SeriesActivity->attachAxis(AxisCount);

    ChartView3 = new QChartView(Chart3, this);
    ChartView3->setObjectName(QStringLiteral("ChartView3"));
    layout->addWidget(ChartView3, 1);

    m_frame = new QTimer(this);
    m_frame->setSingleShot(true);
    m_frame->setInterval(kFrameMs);
    connect(m_frame, &QTimer::timeout, this, &ActivityPage::flush);
    const auto dirty = [this] {
        m_dirty = true;
        if (!m_frame->isActive() && isVisible())
            m_frame->start();
    };
    connect(&m_activity, &TagActivity::activityChanged, this, dirty);
    connect(&m_activity, &TagActivity::axisChanged, this, dirty);
    flush();
}

void ActivityPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_dirty)
        flush();
}

void ActivityPage::flush()
{
    m_frame->stop();
    m_dirty = false;
    QList<QPointF> points;
    points.reserve(TagActivity::kMinutes);
    const auto& counts = m_activity.counts();
    for (int m = 0; m < TagActivity::kMinutes; ++m)
        points << QPointF(minuteValue(m), counts[size_t(m)]);
    SeriesActivity->replace(points);
    // Fixed 0-10 until a minute counts more; then it follows the counts.
    const int maximum = m_activity.axisAutomatic()
        ? std::max(TagActivity::kFixedMaximum, m_activity.maximumCount())
        : TagActivity::kFixedMaximum;
    if (m_axisMaximum != maximum) {
        m_axisMaximum = maximum;
        AxisCount->setRange(0, maximum);
        if (m_activity.axisAutomatic())
            AxisCount->applyNiceNumbers();
    }
}
