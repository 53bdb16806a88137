/*
 * Builds a side-bar panel from a checkable header button and an inner widget that holds the rows,
 * stacked with no margins. Clicking the header toggles setCollapsed, which updates the arrow and
 * checked state, hides or shows the inner widget, fixes the panel's height and emits resized. The
 * height comes from computedHeight: the header's size hint alone when collapsed, plus the inner
 * layout's size hint when expanded. Because the vertical size policy is Fixed, this computed
 * height is the panel's only height.
 */
#include "CollapsiblePanel.h"

#include <QLayout>
#include <QToolButton>
#include <QVBoxLayout>

CollapsiblePanel::CollapsiblePanel(const QString& name, const QString& caption, QWidget* inner, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QToolButton(this);
    m_header->setObjectName(name + QStringLiteral("Header"));
    m_header->setText(caption);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setAutoRaise(false);
    m_header->setCheckable(true);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    layout->addWidget(m_header);

    // With no inner widget given, a fresh one is made; it is reparented below either way.
    m_inner = inner ? inner : new QWidget;
    if (m_inner->objectName().isEmpty())
        m_inner->setObjectName(QStringLiteral("Panel") + name.mid(6) + QStringLiteral("2"));
    // Ensures a layout exists, so addRow and computedHeight have something to use; an existing
    // layout is kept.
    if (!m_inner->layout()) {
        auto* rows = new QVBoxLayout(m_inner);
        rows->setContentsMargins(4, 2, 4, 4);
        rows->setSpacing(2);
    }
    // Reparents an inner widget that was passed in from elsewhere, so the panel owns it.
    m_inner->setParent(this);
    layout->addWidget(m_inner);

    connect(m_header, &QToolButton::clicked, this, [this] { setCollapsed(!m_collapsed); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // setCollapsed returns early when the state does not change, so the flag is flipped first to
    // make the next call set the arrow, the checked state and the height.
    m_collapsed = true; // so that the call below applies the state
    setCollapsed(false);
}

void CollapsiblePanel::addRow(QWidget* row)
{
    // Only box layouts get the row placed; with any other layout the row is only parented to the
    // inner panel and not laid out.
    if (auto* box = qobject_cast<QBoxLayout*>(m_inner->layout()))
        box->addWidget(row);
    else
        row->setParent(m_inner);
}

void CollapsiblePanel::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    // The header stays checked while the panel is expanded.
    m_header->setChecked(!collapsed);
    m_header->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    m_inner->setVisible(!collapsed);
    // The height is fixed before resized is emitted, so listeners see the new size.
    recomputeHeight();
    emit resized();
}

int CollapsiblePanel::computedHeight() const
{
    const int head = m_header->sizeHint().height();
    if (m_collapsed)
        return head;
    // The layout counts only rows that are not hidden, in their design order.
    QLayout* rows = m_inner->layout();
    // Falls back to the inner widget's own size hint when its layout has been removed.
    const int body = rows ? rows->sizeHint().height() : m_inner->sizeHint().height();
    return head + body;
}

void CollapsiblePanel::recomputeHeight()
{
    // Invalidates the layout so its size hint reflects rows that were shown or hidden since the
    // last computation.
    if (QLayout* rows = m_inner->layout())
        rows->invalidate();
    setFixedHeight(computedHeight());
}
