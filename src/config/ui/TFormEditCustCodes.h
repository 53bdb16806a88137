#pragma once
// "Edit customer codes": a working copy of the customer-code list with Add
// (CF, DF or GF number), Delete of the selected lines and the last code the
// reader has seen; OK takes the copy over when its text differs.

#include "CustomerCodeEditing.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class UserPrompts;
struct PanelState;

class TFormEditCustCodes : public QDialog
{
    Q_OBJECT
public:
    // `askReader` sends the "last customer code" command (011C) and returns success.
    TFormEditCustCodes(CustomerCodeList& list, PanelState& state, uint8_t readerType, UserPrompts& prompts,
                       std::function<bool()> askReader, QWidget* parent = nullptr);

    const CustomerCodeEditing& editing() const { return *m_editing; }

    // Handlers (also driven by the tests).
    void FormShow();
    void UpdateButtons();
    void btnAddClick();
    void mnuAddCFClick();
    void mnuAddDFClick();
    void mnuAddGFClick();
    void btnCheckClick();
    void btnDeleteClick();
    void btnOKClick();

    QLabel* LabelCustcodes;
    QPushButton* btnCheck;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QListWidget* ListView1;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QMenu* PopupMenuAdd;
    QAction* mnuAddCF;
    QAction* mnuAddDF;
    QAction* mnuAddGF;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill();
    void add(uint8_t kind);

    CustomerCodeList& m_list;
    PanelState& m_state;
    uint8_t m_readerType;
    UserPrompts& m_prompts;
    std::optional<CustomerCodeEditing> m_editing; // made anew on every show
    std::function<bool()> m_askReader;
};
