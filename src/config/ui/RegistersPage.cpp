#include "RegistersPage.h"

#include "RegisterIO.h"
#include "RegisterTable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QColor kFixedCell(224, 224, 224);
const QColor kFixedVirtualCell(232, 208, 232);
const QColor kVirtualValueCell(255, 224, 255);

} // namespace

RegisterCellStyle GridRegsCellStyle(int address, int column, bool selected, const RegisterEntry& entry,
                                    const QPalette& palette)
{
    RegisterCellStyle s;
    const bool isVirtual = address >= 0x80;
    if (column != RegistersPage::ColValue) {
        s.background = isVirtual ? kFixedVirtualCell : kFixedCell;
        s.text = palette.color(QPalette::WindowText);
        return s;
    }
    s.textTop = 1;
    s.bold = entry.modified;
    if (selected) {
        s.background = palette.color(QPalette::Highlight);
        s.text = entry.invalid ? QColor(Qt::red) : palette.color(QPalette::HighlightedText);
    } else {
        s.frame = true;
        if (entry.invalid) {
            s.background = QColor(Qt::red);
            s.text = palette.color(QPalette::HighlightedText);
        } else {
            s.background = isVirtual ? kVirtualValueCell : palette.color(QPalette::Base);
            s.text = palette.color(QPalette::Text);
        }
    }
    return s;
}

// ---- RegistersPage -------------------------------------------------------------------

RegistersPage::RegistersPage(RegisterTable& table, RegisterIO& io, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_io(io)
{
    setObjectName(QStringLiteral("TabRegisters"));
    const QList<int>& rows = GridRegisterAddresses();

    GridRegs = new QTableWidget(int(rows.size()), 3, this);
    GridRegs->setObjectName(QStringLiteral("GridRegs"));
    GridRegs->horizontalHeader()->hide();
    GridRegs->verticalHeader()->hide();
    GridRegs->setSelectionMode(QAbstractItemView::SingleSelection);
    GridRegs->setSelectionBehavior(QAbstractItemView::SelectItems);
    GridRegs->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    GridRegs->setShowGrid(true);
    GridRegs->horizontalHeader()->setMinimumSectionSize(16); // the address column is narrower than the default
    GridRegs->setColumnWidth(ColAddress, 20);
    GridRegs->setColumnWidth(ColName, 200);
    GridRegs->setColumnWidth(ColValue, 120);
    GridRegs->verticalHeader()->setDefaultSectionSize(GridRegs->fontMetrics().height() + 6);
    GridRegs->setItemDelegate(new RegisterCellDelegate(*this, m_table));
    for (int row = 0; row < rows.size(); ++row) {
        const int a = rows[row];
        auto* address = new QTableWidgetItem(QStringLiteral("%1").arg(a, 2, 16, QLatin1Char('0')).toUpper());
        auto* name = new QTableWidgetItem;
        auto* value = new QTableWidgetItem;
        // Address and name are fixed columns.
        address->setFlags(Qt::ItemIsEnabled);
        name->setFlags(Qt::ItemIsEnabled);
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        GridRegs->setItem(row, ColAddress, address);
        GridRegs->setItem(row, ColName, name);
        GridRegs->setItem(row, ColValue, value);
    }
    GridRegs->setCurrentCell(0, ColValue);

    btnReadRegs = new QPushButton(QStringLiteral("Read"), this);
    btnReadRegs->setObjectName(QStringLiteral("btnReadRegs"));
    btnWriteRegs = new QPushButton(QStringLiteral("Write"), this);
    btnWriteRegs->setObjectName(QStringLiteral("btnWriteRegs"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnReadRegs);
    buttons->addWidget(btnWriteRegs);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(GridRegs, 1);
    layout->addLayout(buttons);

    connect(btnReadRegs, &QPushButton::clicked, this, &RegistersPage::btnReadRegsClick);
    connect(btnWriteRegs, &QPushButton::clicked, this, &RegistersPage::btnWriteRegsClick);
    connect(&m_table, &RegisterTable::entryChanged, this, &RegistersPage::refreshRow);
    connect(&m_table, &RegisterTable::controlsRefreshed, this, &RegistersPage::refreshAll);
    connect(&m_io, &RegisterIO::gridRepaintRequested, GridRegs->viewport(), qOverload<>(&QWidget::update));
    refreshAll();
}

int RegistersPage::rowOf(int address) const
{
    return int(GridRegisterAddresses().indexOf(address));
}

int RegistersPage::addressOf(int row) const
{
    const QList<int>& rows = GridRegisterAddresses();
    return row >= 0 && row < rows.size() ? rows[row] : -1;
}

void RegistersPage::refreshRow(int address)
{
    const int row = rowOf(address);
    if (row < 0)
        return;
    GridRegs->item(row, ColName)->setText(m_table.name(address));
    // The cell being edited keeps what the user types.
    QTableWidgetItem* value = GridRegs->item(row, ColValue);
    if (value->text() != m_table.text(address))
        value->setText(m_table.text(address));
    GridRegs->viewport()->update();
}

void RegistersPage::refreshAll()
{
    for (int a : GridRegisterAddresses())
        refreshRow(a);
}

void RegistersPage::GridRegsSetEditText(int row, const QString& text)
{
    const int address = addressOf(row);
    if (address >= 0)
        m_table.editText(address, text);
}

void RegistersPage::btnReadRegsClick()
{
    // The read waits with the event loop running; a second click meanwhile
    // would start a second read inside the first.
    if (m_busy)
        return;
    m_busy = true;
    m_io.btnReadRegsClick();
    m_busy = false;
}

void RegistersPage::btnWriteRegsClick()
{
    if (m_busy)
        return;
    m_busy = true;
    // An open editor needs no commit: the table saw every keystroke.
    m_io.btnWriteRegsClick();
    m_busy = false;
}

void RegistersPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_io.registersPageShown();
}

// ---- RegisterCellDelegate ------------------------------------------------------------------

RegisterCellDelegate::RegisterCellDelegate(RegistersPage& page, RegisterTable& table)
    : QStyledItemDelegate(&page)
    , m_page(page)
    , m_table(table)
{
}

void RegisterCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int address = m_page.addressOf(index.row());
    const bool selected = option.state & QStyle::State_Selected;
    const RegisterCellStyle s = GridRegsCellStyle(address, index.column(), selected, m_table.entry(address),
                                                  option.palette);
    painter->save();
    QRect r = option.rect;
    painter->fillRect(r, s.background);
    if (s.frame) {
        painter->setPen(Qt::black);
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    QFont font = option.font;
    font.setBold(s.bold);
    painter->setFont(font);
    painter->setPen(s.text);
    const QRect textRect = r.adjusted(s.textLeft, s.textTop, 0, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
    painter->restore();
}

QWidget* RegisterCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (index.column() != RegistersPage::ColValue)
        return nullptr;
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("GridRegsEditor"));
    edit->setFrame(false);
    const int row = index.row();
    connect(edit, &QLineEdit::textEdited, &m_page, [this, row](const QString& text) { m_page.GridRegsSetEditText(row, text); });
    edit->installEventFilter(const_cast<RegisterCellDelegate*>(this));
    return edit;
}

void RegisterCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The cell follows the table while the user types; setting the same text
    // again would move the cursor to the end.
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit && edit->text() != index.data().toString())
        edit->setText(index.data().toString());
}

void RegisterCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    // The table has seen every keystroke; the cell shows what it keeps.
    m_page.GridRegsSetEditText(index.row(), edit->text());
    model->setData(index, m_table.text(m_page.addressOf(index.row())));
}

bool RegisterCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(object);
    if (edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Both keys end the editor; the marks already follow the text.
            emit commitData(edit);
            emit closeEditor(edit, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
