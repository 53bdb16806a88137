#include "TFormAbout.h"

#include "ProgramVersion.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const QColor kPanelBlue(0, 138, 207);
const QColor kBarOrange(255, 108, 55);
} // namespace

AboutBanner::AboutBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Banner"));
    setFixedHeight(TFormAbout::kBannerHeight);
}

// A reader on the left sending waves to a tag on a windscreen: the program's
// subject in a few strokes.
void AboutBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QLinearGradient sky(r.topLeft(), r.bottomRight());
    sky.setColorAt(0.0, QColor(12, 38, 74));
    sky.setColorAt(1.0, QColor(0, 110, 170));
    p.fillRect(r, sky);

    // reader housing on a post
    const QRectF reader(28, 22, 34, 46);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 226, 232));
    p.drawRoundedRect(reader, 5, 5);
    p.setBrush(QColor(150, 160, 170));
    p.drawRect(QRectF(41, 68, 8, r.height() - 68));
    p.setBrush(kBarOrange);
    p.drawEllipse(QPointF(45, 34), 4, 4);

    // radio waves
    QPen wave(QColor(255, 255, 255, 170), 2.5);
    wave.setCapStyle(Qt::RoundCap);
    p.setPen(wave);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 4; ++i) {
        const qreal radius = 14.0 * i;
        p.drawArc(QRectF(62 - radius, 45 - radius, 2 * radius, 2 * radius), -40 * 16, 80 * 16);
    }

    // vehicle outline with a tag behind the windscreen
    QPainterPath car;
    const qreal x = r.width() - 190, base = r.height() - 14;
    car.moveTo(x, base);
    car.lineTo(x, base - 26);
    car.lineTo(x + 30, base - 30);
    car.lineTo(x + 58, base - 58);
    car.lineTo(x + 128, base - 58);
    car.lineTo(x + 152, base - 30);
    car.lineTo(x + 170, base - 26);
    car.lineTo(x + 170, base);
    car.closeSubpath();
    p.setPen(QPen(QColor(255, 255, 255, 220), 2));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawPath(car);
    p.setBrush(QColor(20, 30, 40));
    p.drawEllipse(QPointF(x + 38, base), 12, 12);
    p.drawEllipse(QPointF(x + 134, base), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(kBarOrange);
    p.drawRect(QRectF(x + 62, base - 52, 14, 9));

    p.setPen(QColor(255, 255, 255, 200));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(110, 14, 150, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("UHF RFID"));
}

TFormAbout::TFormAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About . . ."));
    setFixedSize(kClientWidth, kClientHeight);

    Banner = new AboutBanner(this);

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel1"));
    Panel->setAutoFillBackground(true);
    QPalette blue = Panel->palette();
    blue.setColor(QPalette::Window, kPanelBlue);
    blue.setColor(QPalette::WindowText, Qt::white);
    Panel->setPalette(blue);

    auto makeLabel = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, Panel);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    lblProductName = makeLabel("lblProductName", ProgramVersion::productName());
    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setPixelSize(43);
    nameFont.setBold(true);
    lblProductName->setFont(nameFont);

    OrangeBar = new QFrame(Panel);
    OrangeBar->setObjectName(QStringLiteral("OrangeBar"));
    OrangeBar->setFixedHeight(3);
    OrangeBar->setAutoFillBackground(true);
    QPalette orange = OrangeBar->palette();
    orange.setColor(QPalette::Window, kBarOrange);
    OrangeBar->setPalette(orange);

    lblFileDescription = makeLabel("lblFileDescription", ProgramVersion::fileDescription());
    Label2 = makeLabel("Label2", QString());
    lblProductVersion = makeLabel("lblProductVersion", QStringLiteral("Version: ") + ProgramVersion::productVersion());
    lblLegal = makeLabel("lblLegal", ProgramVersion::legalCopyright());
    lblWebsite = makeLabel("lblWebsite", ProgramVersion::websiteAddress());
    lblWebsite->setCursor(Qt::PointingHandCursor);

    auto* panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(16, 8, 16, 10);
    panelLayout->setSpacing(2);
    panelLayout->addWidget(lblProductName);
    panelLayout->addWidget(OrangeBar);
    panelLayout->addSpacing(4);
    panelLayout->addWidget(lblFileDescription);
    panelLayout->addWidget(Label2);
    panelLayout->addStretch();
    panelLayout->addWidget(lblProductVersion);
    panelLayout->addWidget(lblLegal);
    panelLayout->addWidget(lblWebsite);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Banner);
    layout->addWidget(Panel, 1);

    for (QWidget* w : std::initializer_list<QWidget*>{Banner, Panel, lblProductName, OrangeBar, lblFileDescription,
                                                       Label2, lblProductVersion, lblLegal, lblWebsite})
        w->installEventFilter(this);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

int TFormAbout::ProductVersionNumber() { return ::ProductVersionNumber(); }

void TFormAbout::ShowSplash()
{
    show();
    raise();
}

void TFormAbout::HideSplash() { hide(); }

bool TFormAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblWebsite)
            m_openUrl(QUrl(ProgramVersion::websiteAddress()));
        else
            reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormAbout::keyPressEvent(QKeyEvent*) { reject(); }
