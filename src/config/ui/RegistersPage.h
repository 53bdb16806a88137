#pragma once
// The "Registers" page: the register table as a grid (address, name, value)
// with an editable value column, and the buttons "Read" and "Write". A thin
// view over RegisterTable / RegisterIO: the marks of an edit live in the table.

#include <QColor>
#include <QStyledItemDelegate>
#include <QWidget>

class QPushButton;
class QTableWidget;
class RegisterIO;
class RegisterTable;
struct RegisterEntry;

// How GridRegsDrawCell paints one cell.
struct RegisterCellStyle
{
    QColor background;
    QColor text;
    bool frame = false; // black frame around the value cell
    bool bold = false;
    int textLeft = 5;
    int textTop = 2;
};
RegisterCellStyle GridRegsCellStyle(int address, int column, bool selected, const RegisterEntry& entry,
                                    const QPalette& palette);

class RegistersPage : public QWidget
{
    Q_OBJECT
public:
    enum Column { ColAddress = 0, ColName = 1, ColValue = 2 };

    RegistersPage(RegisterTable& table, RegisterIO& io, QWidget* parent = nullptr);

    int rowOf(int address) const;   // -1 for registers without a row
    int addressOf(int row) const;

    // Every change of the in-place editor's text.
    void GridRegsSetEditText(int row, const QString& text);
    void btnReadRegsClick();
    void btnWriteRegsClick();

    QTableWidget* GridRegs;
    QPushButton* btnReadRegs;
    QPushButton* btnWriteRegs;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshRow(int address);
    void refreshAll();

    RegisterTable& m_table;
    RegisterIO& m_io;
    bool m_busy = false;
};

// Paints the cells as GridRegsDrawCell does and gives the value column a line
// editor that reports every keystroke; Enter and Escape end the editor.
class RegisterCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    RegisterCellDelegate(RegistersPage& page, RegisterTable& table);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    RegistersPage& m_page;
    RegisterTable& m_table;
};
