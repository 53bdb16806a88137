#include "GridList.h"

#include "IniFile.h"
#include "TagListModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace {
const QString kSection = QStringLiteral("GridList");

// The header highlights no sections, so the new selection that every
// refresh makes need not repaint it (a header repaints the sections of a
// selection otherwise).
class GridHeader : public QHeaderView
{
public:
    using QHeaderView::QHeaderView;

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        if (highlightSections())
            QHeaderView::selectionChanged(selected, deselected);
    }
};

// Cells are plain text on a plain, banded or selected background. The style
// lays a cell's text out three times each time it paints it, and a grid that
// follows a reader repaints many cells at each refresh: texts that fit
// their cell are drawn from laid-out copies kept for the grid's font. A text
// to be cut short and the focus frame are left to the style.
class TagCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (option.state & QStyle::State_HasFocus) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QStaticText* laidOut = text.isEmpty() ? nullptr : layout(text, option.font);
        if (laidOut && laidOut->size().width() > textRect.width()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }

        // As the style does it: the colour group of the view, the highlight
        // over the whole cell, else the cell's own background.
        QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        } else if (const QVariant background = index.data(Qt::BackgroundRole); background.canConvert<QBrush>()) {
            const QPointF origin = painter->brushOrigin();
            painter->setBrushOrigin(option.rect.topLeft());
            painter->fillRect(option.rect, qvariant_cast<QBrush>(background));
            painter->setBrushOrigin(origin);
        }
        if (!laidOut)
            return;
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        const Qt::Alignment align = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : option.displayAlignment;
        const QRect at = QStyle::alignedRect(option.direction, align, laidOut->size().toSize(), textRect);
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        if (painter->font() != option.font)
            painter->setFont(option.font);
        painter->drawStaticText(at.topLeft(), *laidOut);
    }

private:
    static constexpr qsizetype kMaxTexts = 4096;

    const QStaticText* layout(const QString& text, const QFont& font) const
    {
        if (font != m_font) {
            m_texts.clear();
            m_font = font;
        }
        auto found = m_texts.find(text);
        if (found == m_texts.end()) {
            // Counts change all the time: the copies are dropped now and then.
            if (m_texts.size() >= kMaxTexts)
                m_texts.clear();
            QStaticText laidOut(text);
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.prepare(QTransform(), font);
            found = m_texts.insert(text, laidOut);
        }
        return &found.value();
    }

    mutable QFont m_font;
    mutable QHash<QString, QStaticText> m_texts;
};

// Column 0 is stored as "colwidth_N", columns 1-7 as "colwidth_0" to "colwidth_6";
// the filler column is not stored.
QString widthKey(int column)
{
    return column == 0 ? QStringLiteral("colwidth_N") : QStringLiteral("colwidth_%1").arg(column - 1);
}
} // namespace

GridList::GridList(TagListModel* model, QWidget* parent)
    : QTableView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("GridList"));
    auto* header = new GridHeader(Qt::Horizontal, this);
    header->setSectionsClickable(true);
    setHorizontalHeader(header);
    setItemDelegate(new TagCellDelegate(this));
    setModel(model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The settings file's default font; where it is not installed Qt picks a
    // sans-serif stand-in but the name is kept and written back.
    QFont initial(QStringLiteral("MS Sans Serif"), 8);
    initial.setStyleHint(QFont::SansSerif);
    setFont(initial);
    horizontalHeader()->setFont(initial);

    m_width.fill(kDefaultColumnWidth);
    m_width[3] = 200;
    m_width[5] = 300;
    m_width[8] = 1280;
    for (int c = 0; c < kColumns; ++c)
        applyWidth(c);
    for (int c : {0, 4, 7})
        showHideColumn(c);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (!m_applying && column >= 0 && column < kColumns && size > 0)
            m_width[size_t(column)] = size;
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_model->cycleSort(column);
    });
    connect(m_model, &TagListModel::sortChanged, this, [this](int column, bool descending) {
        horizontalHeader()->setSortIndicatorShown(column >= 0);
        if (column >= 0)
            horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(m_model, &TagListModel::tagShown, this, [this](int row) {
        if (m_model->sortColumn() < 0 && row >= 0)
            selectRow(row);
    });

    fitHeader();
    setDefaultRowHeight(minimumRowHeight());
}

int GridList::columnWidthSetting(int column) const
{
    return column >= 0 && column < kColumns ? m_width[size_t(column)] : -1;
}

void GridList::setColumnWidthSetting(int column, int width)
{
    if (column < 0 || column >= kColumns)
        return;
    m_width[size_t(column)] = width > 0 ? width : -1;
    applyWidth(column);
}

void GridList::showHideColumn(int column)
{
    if (column < 0 || column >= kColumns)
        return;
    auto& width = m_width[size_t(column)];
    auto& remembered = m_remembered[size_t(column)];
    if (width <= 0) {
        width = remembered > 0 ? remembered : kDefaultColumnWidth;
    } else {
        remembered = width;
        width = -1;
    }
    applyWidth(column);
}

void GridList::applyWidth(int column)
{
    m_applying = true;
    const int width = m_width[size_t(column)];
    setColumnHidden(column, width <= 0);
    if (width > 0)
        setColumnWidth(column, width);
    m_applying = false;
}

int GridList::minimumRowHeight() const
{
    return QFontMetrics(font()).height() + 8;
}

int GridList::defaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void GridList::setDefaultRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(height);
}

void GridList::fitHeader()
{
    horizontalHeader()->setFixedHeight(minimumRowHeight());
}

void GridList::applyFont(const QFont& font)
{
    setFont(font);
    horizontalHeader()->setFont(font);
    fitHeader();
    setDefaultRowHeight(minimumRowHeight());
}

void GridList::loadSettings(const IniFile& ini)
{
    QFont f = font();
    f.setFamily(ini.readString(kSection, QStringLiteral("fontname"), f.family()));
    const int size = ini.readInteger(kSection, QStringLiteral("fontsize"), f.pointSize());
    if (size > 0 && size <= 200)
        f.setPointSize(size);
    applyFont(f);
    const int minimum = minimumRowHeight();
    setDefaultRowHeight(std::max(ini.readInteger(kSection, QStringLiteral("rowheight"), minimum), minimum));
    for (int c = 0; c < kColumns - 1; ++c)
        setColumnWidthSetting(c, ini.readInteger(kSection, widthKey(c), m_width[size_t(c)]));
}

void GridList::saveSettings(IniFile& ini) const
{
    ini.writeString(kSection, QStringLiteral("fontname"), font().family());
    ini.writeInteger(kSection, QStringLiteral("fontsize"), font().pointSize());
    ini.writeInteger(kSection, QStringLiteral("rowheight"), defaultRowHeight());
    for (int c = 0; c < kColumns - 1; ++c)
        ini.writeInteger(kSection, widthKey(c), m_width[size_t(c)]);
}
