#include "PanelWidgets.h"

#include "PanelValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>

namespace panelui {

namespace {

class ReplaceKeyPressFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().size() != 1)
            return false;
        const QChar typed = key->text().at(0);
        const QChar replaced = ReplaceDecimalKey(typed);
        if (replaced == typed)
            return false;
        // Delivered again as the replaced key, so the validator and textEdited
        // see it like a typed one.
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), QString(replaced));
        edit->removeEventFilter(this);
        QCoreApplication::sendEvent(edit, &again);
        edit->installEventFilter(this);
        return true;
    }
};

} // namespace

QWidget* Row(const QString& name)
{
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 1, 0, 1);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    return row;
}

QGridLayout* RowGrid(QWidget* row) { return qobject_cast<QGridLayout*>(row->layout()); }

void AddField(QWidget* row, const QString& labelName, const QString& caption, QWidget* control, const QString& unit)
{
    QGridLayout* grid = RowGrid(row);
    const int line = grid->rowCount();
    auto* label = Label(labelName, caption);
    label->setBuddy(control);
    grid->addWidget(label, line, 0);
    grid->addWidget(control, line, 1);
    auto* unitLabel = Label(control->objectName() + QStringLiteral("_unit"), unit);
    grid->addWidget(unitLabel, line, 2);
}

void AddWide(QWidget* row, QWidget* widget)
{
    QGridLayout* grid = RowGrid(row);
    grid->addWidget(widget, grid->rowCount(), 0, 1, 3);
}

QWidget* ButtonRow(const QString& name, const QList<QPushButton*>& buttons)
{
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 4, 0, 1);
    box->addStretch();
    for (QPushButton* b : buttons)
        box->addWidget(b);
    return row;
}

QWidget* InfoRow(const QString& name, const QString& text)
{
    QWidget* row = Row(name);
    QLabel* label = Label(name + QStringLiteral("Label"), text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
    AddWide(row, label);
    return row;
}

QComboBox* Combo(const QString& name)
{
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    if (const ControlDef* def = FindPanelControl(name))
        combo->addItems(def->items);
    return combo;
}

QCheckBox* Check(const QString& name, const QString& caption)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    return box;
}

QPushButton* Button(const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(const QString& name, const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    return l;
}

QLineEdit* Edit(const QString& name, EditKind kind, int maxLength)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    const QString sep = QRegularExpression::escape(QLocale::system().decimalPoint());
    QString pattern;
    switch (kind) {
    case EditKind::Integer: pattern = QStringLiteral("\\d{0,10}"); break;
    case EditKind::Decimal1: pattern = QStringLiteral("\\d{0,5}((?:[,.]|%1)\\d?)?").arg(sep); break;
    case EditKind::Hex: pattern = QStringLiteral("[0-9A-Fa-f]*"); break;
    case EditKind::Text: break;
    }
    if (!pattern.isEmpty())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (kind == EditKind::Integer || kind == EditKind::Decimal1) {
        edit->setAlignment(Qt::AlignRight);
        InstallReplaceKeyPress(edit);
    }
    return edit;
}

QSlider* Slider(const QString& name, int minimum, int maximum)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(name);
    s->setRange(minimum, maximum);
    s->setPageStep(1);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
}

void InstallReplaceKeyPress(QLineEdit* edit)
{
    edit->installEventFilter(new ReplaceKeyPressFilter(edit));
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void ClickLabel::setFittingText(const QString& text, const QString& fallback)
{
    m_full = text;
    m_fallback = fallback;
    fit();
}

void ClickLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ClickLabel::fit()
{
    const bool tooWide = !m_fallback.isEmpty() && fontMetrics().horizontalAdvance(m_full) > contentsRect().width();
    setText(tooWide ? m_fallback : m_full);
    setToolTip(m_full);
}

} // namespace panelui
