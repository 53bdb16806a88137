#pragma once
// One collapsible panel of the configuration side bar: a header that folds the
// panel and an inner panel of rows. Collapsed panels show only their header;
// an expanded panel is as high as its header plus its visible rows.

#include <QWidget>

class QToolButton;
class QVBoxLayout;

class CollapsiblePanel : public QWidget
{
    Q_OBJECT
public:
    // `name` is the panel's control name ("CPanelRelay"); the inner panel is
    // `inner` (named "PanelRelay2" when it has no name yet) or a new one.
    CollapsiblePanel(const QString& name, const QString& caption, QWidget* inner = nullptr,
                     QWidget* parent = nullptr);

    QWidget* inner() const { return m_inner; }
    QToolButton* header() const { return m_header; }
    // Adds a row to the inner panel (when it was made here, or has a box layout).
    void addRow(QWidget* row);

    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

    // Height from the header and the rows that are shown.
    int computedHeight() const;
    void recomputeHeight();

signals:
    // Expanded or collapsed (the side bar's OnResizePanel).
    void resized();

private:
    QToolButton* m_header;
    QWidget* m_inner;
    bool m_collapsed = false;
};
