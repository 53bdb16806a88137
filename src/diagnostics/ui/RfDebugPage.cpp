#include "RfDebugPage.h"

#include "RfDebug.h"

#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <cmath>

namespace {
const QColor kArrowColour(0, 136, 204);
constexpr double kHeadLength = 40; // pixels
constexpr double kHeadWidth = 20;
constexpr int kCirclePoints = 72;
} // namespace

// The arrows of the stream, drawn over the chart's plot area in axis units.
class MixerArrowItem : public QGraphicsItem
{
public:
    MixerArrowItem(QChart* chart, QLineSeries* axes, const RfDebug& rf)
        : QGraphicsItem(chart), m_chart(chart), m_axes(axes), m_rf(rf)
    {
        setZValue(10);
    }
    QRectF boundingRect() const override { return m_chart->plotArea(); }
    void followPlotArea()
    {
        prepareGeometryChange();
        update();
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->save();
        painter->setClipRect(m_chart->plotArea());
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(kArrowColour, 1));
        painter->setBrush(kArrowColour);
        const QPointF origin = m_chart->mapToPosition(QPointF(0, 0), m_axes);
        for (const QPoint& a : m_rf.arrows()) {
            const QPointF tip = m_chart->mapToPosition(QPointF(a), m_axes);
            const QLineF shaft(origin, tip);
            painter->drawLine(shaft);
            const double length = shaft.length();
            if (length < 1)
                continue;
            // The head keeps its shape and shrinks with a short arrow.
            const double head = std::min(kHeadLength, length);
            const double half = kHeadWidth / 2 * head / kHeadLength;
            const QPointF along = (tip - origin) / length;
            const QPointF across(-along.y(), along.x());
            const QPointF base = tip - along * head;
            painter->drawPolygon(QPolygonF{tip, base + across * half, base - across * half});
        }
        painter->restore();
    }

private:
    QChart* m_chart;
    QLineSeries* m_axes;
    const RfDebug& m_rf;
};

RfDebugPage::RfDebugPage(RfDebug& rf, QWidget* parent) : QWidget(parent), m_rf(rf)
{
    setObjectName(QStringLiteral("tsRFDebug"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    btnRFDebugStart = new QPushButton(QStringLiteral("Start"), this);
    btnRFDebugStart->setObjectName(QStringLiteral("btnRFDebugStart"));
    btnRFDebugStop = new QPushButton(QStringLiteral("Stop"), this);
    btnRFDebugStop->setObjectName(QStringLiteral("btnRFDebugStop"));
    ArrowSize = new QLineEdit(this);
    ArrowSize->setObjectName(QStringLiteral("ArrowSize"));
    ArrowSize->setReadOnly(true);
    ArrowSize->setMaximumWidth(70);
    ArrowSize->setAlignment(Qt::AlignRight);
    row->addWidget(btnRFDebugStart);
    row->addWidget(btnRFDebugStop);
    row->addWidget(ArrowSize);
    row->addStretch(1);
    connect(btnRFDebugStart, &QPushButton::clicked, this, [this] { m_rf.btnRFDebugStartClick(); });
    connect(btnRFDebugStop, &QPushButton::clicked, this, [this] { m_rf.btnRFDebugStopClick(); });

    Chart2 = new QChart;
    Chart2->setObjectName(QStringLiteral("Chart2"));
    Chart2->setTitle(QStringLiteral("Reflected power"));
    Chart2->legend()->setVisible(false);
    AxisA = new QValueAxis(Chart2);
    AxisA->setTitleText(QStringLiteral("Mixer DC A-value"));
    AxisB = new QValueAxis(Chart2);
    AxisB->setTitleText(QStringLiteral("Mixer DC B-value"));
    for (QValueAxis* axis : {AxisA, AxisB}) {
        axis->setRange(-kMixerAxisLimit, kMixerAxisLimit);
        axis->setLabelFormat(QStringLiteral("%.0f"));
        axis->setTickCount(11);
    }
    Chart2->addAxis(AxisA, Qt::AlignBottom);
    Chart2->addAxis(AxisB, Qt::AlignLeft);

    // The reference circles in axis units (ellipses when the axes are scaled
    // differently), under the arrows.
    const auto& circles = ReferenceCircles();
    for (size_t i = 0; i < circles.size(); ++i) {
        auto* s = new QLineSeries(Chart2);
        QList<QPointF> points;
        for (int k = 0; k <= kCirclePoints; ++k) {
            const double angle = 2 * M_PI * k / kCirclePoints;
            points << QPointF(circles[i].radius * std::cos(angle), circles[i].radius * std::sin(angle));
        }
        s->replace(points);
        s->setPen(QPen(QColor::fromRgb(QRgb(circles[i].rgb)), 2));
        Chart2->addSeries(s);
        s->attachAxis(AxisA);
        s->attachAxis(AxisB);
        Circles[i] = s;
    }
    SeriesDBG = new MixerArrowItem(Chart2, Circles[0], m_rf);
    connect(Chart2, &QChart::plotAreaChanged, this, [this] { SeriesDBG->followPlotArea(); });

    ChartView2 = new QChartView(Chart2, this);
    ChartView2->setObjectName(QStringLiteral("ChartView2"));
    layout->addWidget(ChartView2, 1);

    const auto refresh = [this] {
        ArrowSize->setText(QLocale().toString(m_rf.ArrowSize(), 'f', 1));
        SeriesDBG->update();
    };
    connect(&m_rf, &RfDebug::arrowsChanged, this, refresh);
    refresh();
}
