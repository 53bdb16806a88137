#include "PanelSetup.h"

#include "CollapsiblePanel.h"
#include "PanelSession.h"
#include "PanelWidgets.h"
#include "RadioPanels.h"
#include "SidebarPanels.h"
#include "ReaderLink.h"
#include "TFormEditCustCodes.h"
#include "UserPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

int designIndex(const QString& name)
{
    const int i = CollapsiblePanels().indexOf(name);
    return i < 0 ? CollapsiblePanels().size() : i;
}

} // namespace

PanelSetup::PanelSetup(PanelSession& session, ReaderLink& comm, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent), m_session(session), m_comm(comm), m_prompts(prompts), m_runner([this] { applyRules(); })
{
    // The window's side column is "PanelSetup"; this is what it holds.
    setObjectName(QStringLiteral("PanelSetupPanels"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->addStretch();

    PanelValues& values = m_session.values();
    connect(&values, &PanelValues::valueChanged, this, &PanelSetup::refreshControl);
    PanelController& c = controller();
    connect(&c, &PanelController::updateUiRequested, this, &PanelSetup::UpdateUI);
    connect(&c, &PanelController::customerCodesChanged, this, &PanelSetup::UpdateUI);
    connect(&c, &PanelController::focusRequested, this, &PanelSetup::focusControl);
    connect(&c, &PanelController::modifiedMarksReset, this, [this](const QStringList& names) {
        for (const QString& n : names)
            setBold(n, false);
    });
    c.setCustomerCodeEditor([this] { return runEditor(); });

    for (CollapsiblePanel* p : {BuildReadDataPanel(), BuildTorveQzPanel(), BuildRelayPanel(), BuildLedCtrlPanel(),
                                BuildOutputPanel(), BuildOutputExtraPanel(), BuildOutputMsgPanel()})
        dockPanel(p);
    wireButtons();
    DockRadioPanels(*this, m_prompts);
}

PanelController& PanelSetup::controller() { return m_session.controller(); }

// ---- docking -----------------------------------------------------------------------

CollapsiblePanel* PanelSetup::dockPanel(const QString& name, const QString& caption, QWidget* inner)
{
    return dockPanel(new CollapsiblePanel(name, caption, inner));
}

CollapsiblePanel* PanelSetup::dockPanel(CollapsiblePanel* panel)
{
    const QString name = panel->objectName();
    if (m_panels.contains(name)) {
        delete panel; // one panel per name
        return m_panels.value(name);
    }
    const int index = designIndex(name);
    int at = m_layout->count() - 1; // before the stretch
    for (int i = 0; i < m_layout->count() - 1; ++i) {
        QWidget* w = m_layout->itemAt(i)->widget();
        if (w && designIndex(w->objectName()) > index) {
            at = i;
            break;
        }
    }
    m_layout->insertWidget(at, panel);
    m_panels.insert(name, panel);
    m_shown.insert(name, true);
    panel->setCollapsed(true);
    connect(panel, &CollapsiblePanel::resized, this, &PanelSetup::OnResizePanel);
    bindControls(panel);
    return panel;
}

QStringList PanelSetup::order() const
{
    QStringList names;
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget* w = m_layout->itemAt(i)->widget())
            names << w->objectName();
    return names;
}

QWidget* PanelSetup::control(const QString& name) const { return m_named.value(name); }

void PanelSetup::bindControls(QWidget* root)
{
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        const QString name = w->objectName();
        if (name.isEmpty())
            continue;
        m_named.insert(name, w);
        const ControlDef* def = FindPanelControl(name);
        if (!def || m_controls.contains(name, w))
            continue;
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->count() == 0)
                combo->addItems(def->items);
            connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { takeValue(combo); });
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            connect(box, &QCheckBox::toggled, this, [this, box] { takeValue(box); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            connect(edit, &QLineEdit::textEdited, this, [this, edit] { takeValue(edit); });
        } else if (auto* slider = qobject_cast<QSlider*>(w)) {
            connect(slider, &QSlider::valueChanged, this, [this, slider] { takeValue(slider); });
        } else {
            continue;
        }
        m_controls.insert(name, w);
        refreshControl(name);
    }
}

void PanelSetup::refreshControl(const QString& name)
{
    const PanelValues& v = m_session.values();
    ++m_filling;
    for (const QPointer<QWidget>& w : m_controls.values(name)) {
        if (!w)
            continue;
        const QSignalBlocker block(w);
        if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentIndex(v.index(name));
        else if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(v.checked(name));
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->text() != v.text(name))
                edit->setText(v.text(name));
        } else if (auto* slider = qobject_cast<QSlider*>(w))
            slider->setValue(v.position(name));
    }
    --m_filling;
}

void PanelSetup::takeValue(QWidget* w)
{
    if (m_filling)
        return;
    const QString name = w->objectName();
    PanelValues& v = m_session.values();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        v.setIndex(name, combo->currentIndex());
    else if (auto* box = qobject_cast<QCheckBox*>(w))
        v.setChecked(name, box->isChecked());
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        v.setText(name, edit->text());
    else if (auto* slider = qobject_cast<QSlider*>(w))
        v.setPosition(name, slider->value());
    if (name == QLatin1String("EditOutputExtraCVal"))
        controller().EditOutputExtraCValChange();
    emit controlEdited(name);
    DoUpdateUI(name);
}

// ---- buttons -----------------------------------------------------------------------

void PanelSetup::wireButtons()
{
    PanelController& c = controller();
    const QList<std::pair<const char*, std::function<void()>>> buttons = {
        {"btnGetReadData", [&c] { c.btnGetReadDataClick(); }},
        {"btnSetReadData", [&c] { c.btnSetReadDataClick(); }},
        {"btnEditAccessPwd", [&c] { c.btnEditPasswordClick(QStringLiteral("AccessPwd")); }},
        {"btnEditKillPwd", [&c] { c.btnEditPasswordClick(QStringLiteral("KillPwd")); }},
        {"btnEditAuthKey", [&c] { c.btnEditPasswordClick(QStringLiteral("AuthKey")); }},
        {"btnGetTorveQZ", [&c] { c.btnGetTorveQZClick(); }},
        {"btnSetTorveQZ", [&c] { c.btnSetTorveQZClick(); }},
        {"btnGetRelay", [&c] { c.btnGetRelayClick(); }},
        {"btnSetRelay", [&c] { c.btnSetRelayClick(); }},
        {"btnActivateRelay", [&c] { c.btnActivateRelayClick(); }},
        {"btnGetOutput", [&c] { c.btnGetOutputClick(); }},
        {"btnSetOutput", [&c] { c.btnSetOutputClick(); }},
        {"btnGetLedCtrl", [&c] { c.btnGetLedCtrlClick(); }},
        {"btnSetLedCtrl", [&c] { c.btnSetLedCtrlClick(); }},
        {"btnGetOutputExtra", [&c] { c.btnGetOutputExtraClick(); }},
        {"btnSetOutputExtra", [&c] { c.btnSetOutputExtraClick(); }},
        {"btnGetOutputMsg", [&c] { c.btnGetOutputMsgClick(); }},
        {"btnSetOutputMsg", [&c] { c.btnSetOutputMsgClick(); }},
    };
    for (const auto& [name, action] : buttons) {
        auto* button = qobject_cast<QPushButton*>(control(QLatin1String(name)));
        if (!button)
            continue;
        connect(button, &QPushButton::clicked, this, [this, run = action] {
            run();
            UpdateUI();
        });
    }
    if (auto* label = qobject_cast<panelui::ClickLabel*>(control(QStringLiteral("lblCustCode"))))
        connect(label, &panelui::ClickLabel::clicked, this, [this] {
            controller().lblCustCodeClick();
            UpdateUI();
        });
}

void PanelSetup::setCustomerCodeEditor(std::function<bool()> editor)
{
    controller().setCustomerCodeEditor(std::move(editor));
}

bool PanelSetup::runEditor()
{
    TFormEditCustCodes dialog(m_session.customerCodes(), m_session.state(), m_session.identity().ReaderType,
                              m_prompts,
                              [this] { return m_comm.SendCommand(QStringLiteral("011C"), kPanelCommandTimeoutMs, true); },
                              window());
    return dialog.exec() == QDialog::Accepted;
}

void PanelSetup::focusControl(const QString& name)
{
    if (CollapsiblePanel* p = m_panels.value(name)) {
        p->setCollapsed(false);
        p->header()->setFocus();
        scrollTo(p);
        return;
    }
    QWidget* w = control(name);
    if (!w)
        return;
    for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        if (auto* p = qobject_cast<CollapsiblePanel*>(up)) {
            p->setCollapsed(false);
            break;
        }
    w->setFocus();
    scrollTo(w);
}

void PanelSetup::scrollTo(QWidget* w)
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(w);
            return;
        }
}

// ---- UpdateUI ------------------------------------------------------------------------

void PanelSetup::UpdateUI()
{
    if (m_updateUi)
        m_updateUi();
    else
        m_runner.run();
}

void PanelSetup::OnResizePanel() { UpdateUI(); }

void PanelSetup::DoUpdateUI(const QString& name)
{
    OnSetModifiedStyle(name);
    UpdateUI();
}

void PanelSetup::OnSetModifiedStyle(const QString& name)
{
    if (const std::optional<bool> bold = controller().modifiedStyleFor(name))
        setBold(name, *bold);
}

void PanelSetup::setBold(const QString& name, bool bold)
{
    for (const QPointer<QWidget>& w : m_controls.values(name)) {
        if (!w || w->font().bold() == bold)
            continue;
        QFont f = w->font();
        f.setBold(bold);
        w->setFont(f);
    }
}

PanelRuleInputs PanelSetup::defaultInputs() const
{
    PanelRuleInputs in;
    in.userMode = m_userMode;
    in.connected = m_comm.IsOpen();
    in.osdp = m_comm.IsOsdp();
    in.readerType = m_session.identity().ReaderType;
    in.firmware = m_session.identity().FirmwareVersion;
    return in;
}

void PanelSetup::applyRules()
{
    PanelRuleInputs in = m_inputs ? m_inputs() : defaultInputs();
    in.expanded.clear();
    for (auto it = m_panels.cbegin(); it != m_panels.cend(); ++it)
        if (!it.value()->collapsed())
            in.expanded.insert(it.key());
    const PanelView view =
        ApplyPanelRules(in, m_session.values(), m_session.state(), m_session.customerCodes());
    applyView(view);
    m_view = view;
}

void PanelSetup::setPanelShown(const QString& name, bool shown)
{
    CollapsiblePanel* p = m_panels.value(name);
    if (!p)
        return;
    if (shown && !m_shown.value(name, true)) {
        // A panel shown again goes to the bottom: panels keep the order in
        // which they become visible.
        m_layout->removeWidget(p);
        m_layout->insertWidget(m_layout->count() - 1, p);
    }
    m_shown.insert(name, shown);
    p->setVisible(shown);
}

void PanelSetup::applyView(const PanelView& view)
{
    for (const QString& name : CollapsiblePanels()) {
        const auto it = view.controls.constFind(name);
        if (it != view.controls.cend() && it->visibleRuled)
            setPanelShown(name, it->visible);
    }
    for (auto it = view.controls.cbegin(); it != view.controls.cend(); ++it) {
        if (m_panels.contains(it.key()))
            continue;
        QWidget* w = control(it.key());
        if (!w)
            continue;
        if (it->visibleRuled && w->isHidden() == it->visible)
            w->setVisible(it->visible);
        if (it->enabledRuled)
            w->setEnabled(it->enabled);
    }
    for (auto it = view.texts.cbegin(); it != view.texts.cend(); ++it) {
        QWidget* w = control(it.key());
        if (auto* click = qobject_cast<panelui::ClickLabel*>(w))
            click->setFittingText(it.value(), QStringLiteral("Click here to edit customer-codes"));
        else if (it.key().startsWith(QLatin1String("Shape")) && w)
            w->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid gray; border-radius: 7px; }")
                                 .arg(it.value()));
        else if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(it.value());
    }
    for (auto it = view.hints.cbegin(); it != view.hints.cend(); ++it)
        if (QWidget* w = control(it.key()))
            w->setToolTip(it.value());
    for (auto it = view.suffixes.cbegin(); it != view.suffixes.cend(); ++it)
        if (auto* unit = qobject_cast<QLabel*>(control(it.key() + QStringLiteral("_unit"))))
            unit->setText(it.value());
    for (auto it = view.sliders.cbegin(); it != view.sliders.cend(); ++it) {
        for (const QPointer<QWidget>& w : m_controls.values(it.key()))
            if (auto* slider = qobject_cast<QSlider*>(w.data())) {
                const QSignalBlocker block(slider);
                slider->setRange(it->minimum, it->maximum);
            }
        refreshControl(it.key());
    }
    for (CollapsiblePanel* p : m_panels)
        p->recomputeHeight();
}
