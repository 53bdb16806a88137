#include "MessageBoxPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace {
using Answer = UserPrompts::Answer;
using Buttons = UserPrompts::Buttons;

struct ButtonSet
{
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton;
};

ButtonSet buttonSet(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
    case Buttons::OkCancel: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel};
    case Buttons::YesNo: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No};
    case Buttons::YesNoCancel:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel};
    case Buttons::AbortIgnore: return {QMessageBox::Abort | QMessageBox::Ignore, QMessageBox::Abort, QMessageBox::Abort};
    case Buttons::AbortRetryIgnore:
        return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort, QMessageBox::Abort};
    case Buttons::AbortRetry: return {QMessageBox::Abort | QMessageBox::Retry, QMessageBox::Abort, QMessageBox::Abort};
    case Buttons::CancelRetry:
        return {QMessageBox::Cancel | QMessageBox::Retry, QMessageBox::Cancel, QMessageBox::Cancel};
    }
    return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
}

QMessageBox::Icon boxIcon(UserPrompts::Icon icon)
{
    switch (icon) {
    case UserPrompts::Icon::None: return QMessageBox::NoIcon;
    case UserPrompts::Icon::Information: return QMessageBox::Information;
    case UserPrompts::Icon::Warning: return QMessageBox::Warning;
    case UserPrompts::Icon::Error: return QMessageBox::Critical;
    case UserPrompts::Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

Answer toAnswer(int button, Buttons buttons)
{
    switch (button) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: break;
    }
    // Closed by the window frame: the box's safe answer.
    switch (buttonSet(buttons).escapeButton) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Abort: return Answer::Abort;
    default: return Answer::Cancel;
    }
}
} // namespace

QString MessageBoxPrompts::displayText(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

std::unique_ptr<QMessageBox> MessageBoxPrompts::createBox(const QString& text, Buttons buttons, Icon icon,
                                                   const QString& caption, QWidget* parent)
{
    const ButtonSet set = buttonSet(buttons);
    auto box = std::make_unique<QMessageBox>(boxIcon(icon),
                                             caption.isEmpty() ? QApplication::applicationDisplayName() : caption,
                                             displayText(text), set.buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(set.defaultButton);
    box->setEscapeButton(set.escapeButton);
    return box;
}

UserPrompts::Answer MessageBoxPrompts::ask(const QString& text, Buttons buttons, Icon icon, const QString& caption)
{
    QWidget* parent = m_parent ? m_parent->window() : QApplication::activeWindow();
    const std::unique_ptr<QMessageBox> box = createBox(text, buttons, icon, caption, parent);
    return toAnswer(box->exec(), buttons);
}

int MessageBoxPrompts::selectFromList(const QString& caption, const QString& prompt, const QStringList& items,
                                      int current)
{
    bool ok = false;
    const QString item = QInputDialog::getItem(parentWidget(),
                                               caption.isEmpty() ? QApplication::applicationDisplayName() : caption,
                                               displayText(prompt), items, std::max(0, current), false, &ok);
    return ok ? int(items.indexOf(item)) : -1;
}

std::optional<QString> MessageBoxPrompts::inputText(const QString& caption, const QString& prompt, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent ? m_parent->window() : nullptr,
                                               caption.isEmpty() ? QApplication::applicationDisplayName() : caption,
                                               displayText(prompt), QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}
