#include "TFormSelRegion.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kRegionIndexRole = Qt::UserRole + 1;

bool hasInfoIcon(const QString& text)
{
    return text.contains(QLatin1String("ETSI")) || text.contains(QLatin1String("FCC"));
}

} // namespace

// ---- ReaderPicture ------------------------------------------------------------------

ReaderPicture::ReaderPicture(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(100, 100);
}

void ReaderPicture::setReader(int readerType, int column)
{
    m_type = readerType;
    m_column = column;
    update();
}

void ReaderPicture::paintEvent(QPaintEvent*)
{
    if (m_type < 1 || m_type > 3)
        return; // no picture for other readers
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
    const qreal side = qMin(area.width(), area.height());
    // Housing: square for the compact readers, taller for the long-range one.
    QRectF body(0, 0, m_type == 3 ? side * 0.7 : side * 0.85, side * 0.95);
    body.moveCenter(area.center());
    const QColor housing = m_type == 1 ? QColor(70, 90, 110) : m_type == 2 ? QColor(40, 60, 80) : QColor(90, 90, 90);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(housing);
    p.drawRoundedRect(body, 8, 8);
    // Antenna field with the radiating element.
    const QRectF field = body.adjusted(body.width() * 0.15, body.height() * 0.12, -body.width() * 0.15,
                                       -body.height() * 0.3);
    p.setBrush(housing.lighter(160));
    p.drawRoundedRect(field, 4, 4);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    const QPointF c = field.center();
    for (int i = 1; i <= 3; ++i) {
        const qreal r = field.height() * 0.12 * i;
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
    }
    // Status lamps, and the variant number on the foot.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 200, 80));
    p.drawEllipse(QPointF(body.left() + body.width() * 0.25, body.bottom() - body.height() * 0.15), 4, 4);
    p.setBrush(QColor(230, 160, 40));
    p.drawEllipse(QPointF(body.left() + body.width() * 0.4, body.bottom() - body.height() * 0.15), 4, 4);
    p.setPen(Qt::white);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(body.left() + body.width() * 0.5, body.bottom() - body.height() * 0.25, body.width() * 0.4,
                      body.height() * 0.2),
               Qt::AlignCenter, QStringLiteral("R%1").arg(m_column));
}

void ReaderPicture::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---- RegionItemDelegate --------------------------------------------------------------------

void RegionItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QString text = index.data().toString();
    if (!hasInfoIcon(text))
        return;
    const int textWidth = option.fontMetrics.horizontalAdvance(text);
    const int size = option.rect.height() - 2;
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    const QRect target(option.rect.left() + 4 + textWidth + 10, option.rect.top() + 1, size, size);
    icon.paint(painter, target);
}

// ---- TFormSelRegion ---------------------------------------------------------------------------

TFormSelRegion::TFormSelRegion(const RegionTable& regions, std::function<int()> readerType, QWidget* parent)
    : QDialog(parent)
    , m_regions(regions)
    , m_readerType(std::move(readerType))
{
    setObjectName(QStringLiteral("TFormSelRegion"));
    setWindowTitle(QStringLiteral("Select frequency region"));

    PanelTitle = new QLabel(QStringLiteral("The reader's frequency region is not (yet) configured !"), this);
    PanelTitle->setObjectName(QStringLiteral("PanelTitle"));
    PanelTitle->setAlignment(Qt::AlignCenter);
    PanelTitle->setStyleSheet(QStringLiteral("QLabel { background: #ffd23f; font-weight: bold; padding: 6px; }"));
    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));

    auto* columns = new QHBoxLayout;
    columns->setSpacing(25);
    for (int k = 0; k < 3; ++k) {
        QWidget* col = new QWidget(this);
        col->setObjectName(QStringLiteral("PanelRegion%1").arg(k + 1));
        lblColumnTitle[k] = new QLabel(col);
        lblColumnTitle[k]->setObjectName(QStringLiteral("lblRegion%1").arg(k + 1));
        lblColumnTitle[k]->setAlignment(Qt::AlignCenter);
        QFont bold = lblColumnTitle[k]->font();
        bold.setBold(true);
        lblColumnTitle[k]->setFont(bold);
        Picture[k] = new ReaderPicture(col);
        Picture[k]->setObjectName(QStringLiteral("ImageRegion%1").arg(k + 1));
        lblPictureCaption[k] = new QLabel(col);
        lblPictureCaption[k]->setObjectName(QStringLiteral("lblImageRegion%1").arg(k + 1));
        lblPictureCaption[k]->setAlignment(Qt::AlignCenter);
        ListRegion[k] = new QListWidget(col);
        ListRegion[k]->setObjectName(QStringLiteral("ListRegion%1").arg(k + 1));
        ListRegion[k]->setItemDelegate(new RegionItemDelegate(ListRegion[k]));
        ListRegion[k]->setMouseTracking(true);
        auto* v = new QVBoxLayout(col);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(lblColumnTitle[k]);
        v->addWidget(Picture[k], 1);
        v->addWidget(lblPictureCaption[k]);
        v->addWidget(ListRegion[k], 1);
        columns->addWidget(col, 1);
        Column[k] = col;
        connect(Picture[k], &ReaderPicture::clicked, this, [this, k] { pictureClick(k + 1); });
        connect(ListRegion[k], &QListWidget::itemClicked, this,
                [this, k](QListWidgetItem* item) { listClick(k + 1, ListRegion[k]->row(item)); });
        connect(ListRegion[k], &QListWidget::itemDoubleClicked, this, [this, k](QListWidgetItem* item) {
            listClick(k + 1, ListRegion[k]->row(item));
            btnOKClick();
        });
    }

    lblWarning = new QLabel(this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    lblWarning->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnBack = new QPushButton(QStringLiteral("Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    btnBack->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PanelTitle);
    layout->addWidget(lblPrompt);
    layout->addLayout(columns, 1);
    layout->addWidget(lblWarning);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(btnOK, &QPushButton::clicked, this, &TFormSelRegion::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBack, &QPushButton::clicked, this, &TFormSelRegion::btnBackClick);
}

void TFormSelRegion::prepare(int regionIndex)
{
    for (int k = 0; k < 3; ++k) {
        QListWidget* list = ListRegion[k];
        list->clear();
        for (int index : RegionGroupIndexes(m_regions, k + 1)) {
            const QString name = RegionListName(m_regions[size_t(index)].Name);
            auto* item = new QListWidgetItem(name, list);
            item->setData(kRegionIndexRole, index);
            // The country hints are offered in the first two lists.
            if (k < 2)
                item->setToolTip(RegionHint(name).replace(QLatin1String("\r\n"), QLatin1String("\n")));
            if (index == regionIndex)
                item->setSelected(true);
        }
    }
    const int step = regionIndex > kRegionNotConfigured ? (regionIndex & 3) : 0;
    m_startedAtStep0 = step == 0;
    showStep(step);
}

void TFormSelRegion::showStep(int step)
{
    m_step = step >= 1 && step <= 3 ? step : 0;
    const int type = m_readerType ? m_readerType() : 0;
    const RegionDialogLayout l = RegionDialogStep(m_step, type, m_startedAtStep0);
    PanelTitle->setVisible(l.titleShown);
    lblPrompt->setText(l.prompt);
    lblWarning->setText(l.warning);
    lblWarning->setVisible(!l.warning.isEmpty());
    btnCancel->setVisible(l.cancelShown);
    btnBack->setVisible(l.backShown);
    for (int k = 0; k < 3; ++k) {
        Column[k]->setVisible(l.columnShown[size_t(k)]);
        // A label without a buddy shows "&&" as it stands.
        lblColumnTitle[k]->setText(QString(l.columnTitle[size_t(k)]).replace(QLatin1String("&&"), QLatin1String("&")));
        Picture[k]->setVisible(l.picturesShown);
        Picture[k]->setReader(type, k + 1);
        lblPictureCaption[k]->setVisible(l.picturesShown);
        lblPictureCaption[k]->setText(l.pictureCaption[size_t(k)]);
        ListRegion[k]->setVisible(!l.picturesShown);
    }
    btnOK->setEnabled(m_step != 0 && chosenIndex() >= 0);
}

int TFormSelRegion::chosenIndex() const
{
    if (m_step == 0)
        return -1;
    for (QListWidget* list : ListRegion) {
        if (list->isHidden())
            continue;
        const QList<QListWidgetItem*> selected = list->selectedItems();
        if (!selected.isEmpty())
            return selected.first()->data(kRegionIndexRole).toInt();
    }
    return -1;
}

void TFormSelRegion::pictureClick(int column)
{
    if (m_step == 0 && column >= 1 && column <= 3)
        showStep(column);
}

void TFormSelRegion::listClick(int column, int row)
{
    if (column < 1 || column > 3)
        return;
    for (int k = 0; k < 3; ++k)
        if (k != column - 1)
            ListRegion[k]->clearSelection();
    QListWidget* list = ListRegion[column - 1];
    if (QListWidgetItem* item = list->item(row)) {
        list->setCurrentItem(item);
        item->setSelected(true);
    }
    btnOK->setEnabled(m_step != 0 && chosenIndex() >= 0);
}

void TFormSelRegion::btnOKClick()
{
    if (m_step != 0 && chosenIndex() >= 0)
        accept();
}

void TFormSelRegion::btnBackClick()
{
    for (QListWidget* list : ListRegion)
        list->clearSelection();
    showStep(0);
}

bool TFormSelRegion::SelectRegion(int& regionIndex)
{
    prepare(regionIndex);
    if (exec() != QDialog::Accepted)
        return false;
    const int chosen = chosenIndex();
    if (chosen < 0)
        return false;
    regionIndex = chosen;
    return true;
}
