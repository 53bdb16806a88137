#include "CustomerCodeEditing.h"

#include "PanelState.h"
#include "UserPrompts.h"

#include <algorithm>

CustomerCodeEditing::CustomerCodeEditing(const CustomerCodeList& list, uint8_t readerType, UserPrompts& prompts)
    : m_copy(list), m_readerType(readerType), m_prompts(prompts)
{
}

QStringList CustomerCodeEditing::lines() const
{
    QStringList l;
    for (int i = 0; i < m_copy.count(); ++i)
        l << CustomerCodeText(m_copy.entry(i).kind, m_copy.entry(i).word);
    return l;
}

bool CustomerCodeEditing::addByNumber(uint8_t kind)
{
    QString prompt;
    int maximum = 0;
    switch (kind) {
    case kKindCF: prompt = "Enter CF-code (within range from 1 to 999): "; maximum = 999; break;
    case kKindDF: prompt = "Enter DF-code (within range from 1 to 9999): "; maximum = 9999; break;
    case kKindGF: prompt = "Enter GF-code (within range from 1 to 255): "; maximum = 255; break;
    default: return false;
    }
    const auto input = m_prompts.inputText(QString(), prompt, QString());
    if (!input)
        return false;
    bool ok = false;
    int number = input->trimmed().toInt(&ok);
    if (!ok)
        number = -1;
    if (number < 1 || number > maximum) {
        m_prompts.error("Invalid customer code");
        return false;
    }
    const uint16_t word = kind == kKindCF ? CfCodeWord(number) : kind == kKindDF ? DfCodeWord(number)
                                                                                 : GfCodeWord(number);
    return m_copy.add(kind, word, m_readerType);
}

void CustomerCodeEditing::deleteRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (*it >= 0 && *it < m_copy.count())
            m_copy.remove(*it);
}

bool CustomerCodeEditing::addLastSeen(PanelState& state, const std::function<bool()>& askReader)
{
    state.lastSeenCode = {};
    if (!askReader())
        return false;
    const CustomerCode seen = state.lastSeenCode;
    if (seen.kind == 0) {
        m_prompts.error("No customer-code found or command not supported");
        return false;
    }
    const QString text = "Last customer code is :\n\n" + CustomerCodeText(seen.kind, seen.word)
                         + "\n\nClick Yes to add this customer-code?";
    if (!m_prompts.yesNo(text))
        return false;
    return m_copy.add(seen.kind, seen.word, m_readerType);
}

bool CustomerCodeEditing::accept(CustomerCodeList& list) const
{
    if (m_copy.text() == list.text())
        return false;
    list = m_copy;
    return true;
}
