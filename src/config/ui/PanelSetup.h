#pragma once
// The configuration side bar: the eleven collapsible panels in their fixed
// order (the window puts it in its scrolling side column), bound to the panel values by objectName, with the Get and Set buttons
// wired to the panel controller. UpdateUI is the one place that applies the
// visibility rules to the panels.
//
// Panels of other groups dock with dockPanel(): pass the CollapsiblePanel (or
// the name, the caption and the inner panel). The panel takes its place in the
// side-bar order, starts collapsed, and every control in it whose objectName is
// a panel value is bound to that value.

#include "PanelRules.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class CollapsiblePanel;
class PanelController;
class PanelSession;
class QVBoxLayout;
class ReaderLink;
class UserPrompts;

class PanelSetup : public QWidget
{
    Q_OBJECT
public:
    PanelSetup(PanelSession& session, ReaderLink& comm, UserPrompts& prompts, QWidget* parent = nullptr);

    PanelSession& session() { return m_session; }
    PanelController& controller();

    // ---- docking -------------------------------------------------------------
    CollapsiblePanel* dockPanel(CollapsiblePanel* panel);
    CollapsiblePanel* dockPanel(const QString& name, const QString& caption, QWidget* inner);
    CollapsiblePanel* panel(const QString& name) const { return m_panels.value(name); }
    // Docked panels from top to bottom (hidden ones included).
    QStringList order() const;
    // Binds every named control below `root` to its panel value.
    void bindControls(QWidget* root);
    QWidget* control(const QString& name) const;

    // ---- UpdateUI ------------------------------------------------------------
    // Inputs other than the panels' own state (user mode, link, reader); by
    // default the link and the reader identity with this side bar's user mode.
    void setRuleInputs(std::function<PanelRuleInputs()> provider) { m_inputs = std::move(provider); }
    void setUserMode(int mode) { m_userMode = mode; }
    // The window's UpdateUI, when the side bar sits in a window; the window
    // then calls applyRules() from its own pass.
    void setUpdateUi(std::function<void()> updateUi) { m_updateUi = std::move(updateUi); }
    void UpdateUI();
    // One pass of the panel rules over the widgets.
    void applyRules();
    const PanelView& lastView() const { return m_view; }

    // ---- handlers ------------------------------------------------------------
    void OnResizePanel();
    void DoUpdateUI(const QString& name); // a control changed by the user
    void OnSetModifiedStyle(const QString& name);
    // The customer-code editor (default: TFormEditCustCodes, modal).
    void setCustomerCodeEditor(std::function<bool()> editor);

signals:
    // A control was changed by the user (after its value was taken over).
    void controlEdited(const QString& name);

private:
    void wireButtons();
    void setPanelShown(const QString& name, bool shown);
    void refreshControl(const QString& name);
    void takeValue(QWidget* widget);
    void focusControl(const QString& name);
    void scrollTo(QWidget* w); // within the scrolling column that holds the side bar
    void applyView(const PanelView& view);
    void setBold(const QString& name, bool bold);
    PanelRuleInputs defaultInputs() const;
    bool runEditor();

    PanelSession& m_session;
    ReaderLink& m_comm;
    UserPrompts& m_prompts;
    QVBoxLayout* m_layout;
    QHash<QString, CollapsiblePanel*> m_panels;
    QHash<QString, bool> m_shown;
    QMultiHash<QString, QPointer<QWidget>> m_controls; // bound controls by name
    QHash<QString, QPointer<QWidget>> m_named;         // every named widget of the panels
    std::function<PanelRuleInputs()> m_inputs;
    std::function<void()> m_updateUi;
    NonReentrantRunner m_runner;
    PanelView m_view;
    int m_userMode = UserModeBasic;
    int m_filling = 0; // values are being copied into widgets
};
