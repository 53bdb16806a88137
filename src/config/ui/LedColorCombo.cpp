/*
 * Draws LED colour choices in a combo box: each item shows a colour swatch followed by its text.
 * LedItemColor maps an item's row to a colour, and PaintLedColorItem draws swatch and text into a
 * rectangle. The delegate uses them for the drop-down list, and LedColorCombo::paintEvent uses
 * them for the closed box, so both look the same. The row index doubles as the colour index, so
 * items must be added in that colour order.
 */
#include "LedColorCombo.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

QColor LedItemColor(int index)
{
    switch (index) {
    // Rows 0 to 7 have colours; any other index draws black like row 0.
    case 0: return Qt::black;
    case 1: return QColor(0, 192, 0);
    case 2: return Qt::red;
    case 3: return Qt::yellow;
    case 4: return QColor(0, 64, 255);
    case 5: return QColor(0, 255, 255);  // aqua
    case 6: return QColor(255, 0, 255);  // fuchsia
    case 7: return Qt::white;
    default: return Qt::black;
    }
}

void PaintLedColorItem(QPainter* painter, const QRect& rect, int index, const QString& text, bool enabled,
                       const QPalette& palette)
{
    painter->save();
    // The swatch is 32 pixels wide with a 2-pixel inset; its height is kept at least 1 for very
    // short rectangles. Example: rect (0,0,100,20) gives box (2,2,32,16).
    const QRect box(rect.left() + 2, rect.top() + 2, 32, std::max(1, rect.height() - 4));
    painter->setPen(Qt::black);
    // Disabled items get a light grey swatch instead of their colour, and their text is drawn in
    // the Window colour.
    painter->setBrush(enabled ? LedItemColor(index) : QColor(224, 224, 224));
    // Shrunk by one pixel so the outline stays inside the swatch rectangle.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->setPen(enabled ? palette.color(QPalette::Text) : palette.color(QPalette::Window));
    // Text starts 6 pixels right of the swatch; in the example above box.right() is 33, so the
    // text spans x 39 to 99 with width 60.
    const QRect textRect(box.right() + 6, rect.top(), rect.right() - box.right() - 6, rect.height());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    // Restoring undoes the pen and brush changes, so the caller's painter state is unchanged.
    painter->restore();
}

void LedColorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The highlight is filled first, and the text colour is switched to HighlightedText so
    // selected text stays readable on it.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.highlight());
    QPalette palette = option.palette;
    if (option.state & QStyle::State_Selected)
        palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
    PaintLedColorItem(painter, option.rect, index.row(), index.data().toString(),
                      option.state & QStyle::State_Enabled, palette);
}

QSize LedColorDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Adds 40 pixels for the swatch, its inset and the gap before the text, and keeps rows at
    // least 18 pixels high so the swatch is visible.
    s.setWidth(s.width() + 40);
    s.setHeight(std::max(s.height(), 18));
    return s;
}

LedColorCombo::LedColorCombo(QWidget* parent)
    : QComboBox(parent)
{
    setItemDelegate(new LedColorDelegate(this));
}

void LedColorCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are cleared so the style draws only the frame and arrow, and the swatch item
    // is then painted into the edit-field area.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // With no current item (index -1) only the empty frame is drawn.
    if (currentIndex() >= 0)
        PaintLedColorItem(&painter, field, currentIndex(), currentText(), isEnabled(), palette());
}
