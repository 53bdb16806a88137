#pragma once
// The customer-code editor's working copy and its actions (add by number,
// delete, take the last code the reader saw, OK), without a window.

#include "UCustCodes.h"
#include "UTools.h"

#include <QList>
#include <QStringList>
#include <functional>

class UserPrompts;
struct PanelState;

class CustomerCodeEditing
{
public:
    CustomerCodeEditing(const CustomerCodeList& list, uint8_t readerType, UserPrompts& prompts);

    const CustomerCodeList& workingCopy() const { return m_copy; }
    QStringList lines() const; // one text per entry
    bool addEnabled() const { return m_copy.count() < CustomerCodeCapacity(m_readerType); }

    // Asks for the number of a CF (kind 4), DF (6) or GF (8) code and adds it;
    // false when cancelled, refused or not added.
    bool addByNumber(uint8_t kind);
    // Removes the given rows, from the last to the first.
    void deleteRows(QList<int> rows);
    // "Last customer-code": clears the last seen code, asks the reader
    // (`askReader` sends 011C) and offers to add what it reports.
    bool addLastSeen(PanelState& state, const std::function<bool()>& askReader);
    // OK: copies the working list when its text differs; returns whether the
    // program-wide list changed (the caller sets its changed flag).
    bool accept(CustomerCodeList& list) const;

private:
    CustomerCodeList m_copy;
    uint8_t m_readerType;
    UserPrompts& m_prompts;
};
