#include "TFormEditCustCodes.h"

#include "PanelState.h"
#include "UserPrompts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFormEditCustCodes::TFormEditCustCodes(CustomerCodeList& list, PanelState& state, uint8_t readerType,
                                       UserPrompts& prompts, std::function<bool()> askReader, QWidget* parent)
    : QDialog(parent), m_list(list), m_state(state), m_readerType(readerType), m_prompts(prompts),
      m_askReader(std::move(askReader))
{
    setObjectName(QStringLiteral("TFormEditCustCodes"));
    setWindowTitle(QStringLiteral("Edit customer codes"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    LabelCustcodes = new QLabel(QStringLiteral("Customer codes:"), this);
    LabelCustcodes->setObjectName(QStringLiteral("LabelCustcodes"));
    btnCheck = new QPushButton(QStringLiteral("Last customer-code"), this);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    for (QPushButton* b : {btnCheck, btnAdd, btnDelete})
        b->setAutoDefault(false);
    top->addWidget(LabelCustcodes);
    top->addStretch();
    top->addWidget(btnCheck);
    top->addWidget(btnAdd);
    top->addWidget(btnDelete);
    layout->addLayout(top);

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid #d0d0d0; }"));
    QFont font(QStringLiteral("MS Sans Serif"), 12);
    font.setStyleHint(QFont::SansSerif);
    ListView1->setFont(font);
    layout->addWidget(ListView1, 1);

    auto* bottom = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    PopupMenuAdd = new QMenu(this);
    PopupMenuAdd->setObjectName(QStringLiteral("PopupMenuAdd"));
    mnuAddCF = PopupMenuAdd->addAction(QStringLiteral("CF-code"));
    mnuAddCF->setObjectName(QStringLiteral("mnuAddCF"));
    mnuAddDF = PopupMenuAdd->addAction(QStringLiteral("DF-code"));
    mnuAddDF->setObjectName(QStringLiteral("mnuAddDF"));
    mnuAddGF = PopupMenuAdd->addAction(QStringLiteral("GF-code"));
    mnuAddGF->setObjectName(QStringLiteral("mnuAddGF"));

    connect(btnAdd, &QPushButton::clicked, this, &TFormEditCustCodes::btnAddClick);
    connect(btnCheck, &QPushButton::clicked, this, &TFormEditCustCodes::btnCheckClick);
    connect(btnDelete, &QPushButton::clicked, this, &TFormEditCustCodes::btnDeleteClick);
    connect(btnOK, &QPushButton::clicked, this, &TFormEditCustCodes::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(mnuAddCF, &QAction::triggered, this, &TFormEditCustCodes::mnuAddCFClick);
    connect(mnuAddDF, &QAction::triggered, this, &TFormEditCustCodes::mnuAddDFClick);
    connect(mnuAddGF, &QAction::triggered, this, &TFormEditCustCodes::mnuAddGFClick);
    connect(ListView1, &QListWidget::itemSelectionChanged, this, &TFormEditCustCodes::UpdateButtons);

    resize(320, 360);
    FormShow();
}

void TFormEditCustCodes::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormEditCustCodes::FormShow()
{
    m_editing.emplace(m_list, m_readerType, m_prompts);
    fill();
}

void TFormEditCustCodes::fill()
{
    ListView1->clear();
    ListView1->addItems(m_editing->lines());
    UpdateButtons();
}

void TFormEditCustCodes::UpdateButtons()
{
    btnDelete->setEnabled(!ListView1->selectedItems().isEmpty());
    btnAdd->setEnabled(m_editing->addEnabled());
}

void TFormEditCustCodes::btnAddClick()
{
    PopupMenuAdd->popup(btnAdd->mapToGlobal(btnAdd->rect().bottomLeft()));
}

void TFormEditCustCodes::add(uint8_t kind)
{
    m_editing->addByNumber(kind);
    fill();
}

void TFormEditCustCodes::mnuAddCFClick() { add(kKindCF); }
void TFormEditCustCodes::mnuAddDFClick() { add(kKindDF); }
void TFormEditCustCodes::mnuAddGFClick() { add(kKindGF); }

void TFormEditCustCodes::btnCheckClick()
{
    if (m_editing->addLastSeen(m_state, m_askReader))
        fill();
}

void TFormEditCustCodes::btnDeleteClick()
{
    QList<int> rows;
    for (QListWidgetItem* item : ListView1->selectedItems())
        rows << ListView1->row(item);
    m_editing->deleteRows(rows);
    fill();
}

void TFormEditCustCodes::btnOKClick()
{
    if (m_editing->accept(m_list))
        m_state.customerCodesChanged = true;
    accept();
}
