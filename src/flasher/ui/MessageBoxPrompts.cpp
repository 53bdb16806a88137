#include "MessageBoxPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

UserPrompts::Answer MessageBoxPrompts::ask(const QString& text, Buttons buttons, Icon icon, const QString& caption)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationName() : caption);
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    using SB = QMessageBox::StandardButton;
    QMessageBox::StandardButtons b;
    switch (buttons) {
    case Buttons::Ok: b = SB::Ok; break;
    case Buttons::OkCancel: b = SB::Ok | SB::Cancel; break;
    case Buttons::YesNo: b = SB::Yes | SB::No; break;
    case Buttons::YesNoCancel: b = SB::Yes | SB::No | SB::Cancel; break;
    case Buttons::AbortIgnore: b = SB::Abort | SB::Ignore; break;
    case Buttons::AbortRetryIgnore: b = SB::Abort | SB::Retry | SB::Ignore; break;
    case Buttons::CancelRetry: b = SB::Cancel | SB::Retry; break;
    }
    box.setStandardButtons(b);
    switch (box.exec()) {
    case SB::Ok: return Answer::Ok;
    case SB::Yes: return Answer::Yes;
    case SB::No: return Answer::No;
    case SB::Abort: return Answer::Abort;
    case SB::Retry: return Answer::Retry;
    case SB::Ignore: return Answer::Ignore;
    default: return Answer::Cancel;
    }
}

int MessageBoxPrompts::selectFromList(const QString& caption, const QString& prompt, const QStringList& items, int current)
{
    bool ok = false;
    const QString item = QInputDialog::getItem(m_parent, caption, prompt, items, std::max(0, current), false, &ok);
    return ok ? int(items.indexOf(item)) : -1;
}

std::optional<QString> MessageBoxPrompts::inputText(const QString& caption, const QString& prompt, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Normal, initial, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}
