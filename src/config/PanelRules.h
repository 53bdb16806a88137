#pragma once
// Which panels, rows and controls of the side bar are shown and enabled, as
// one function per panel over plain inputs and the panel values. The window
// applies the resulting view to its widgets by objectName.

#include "UserMode.h"
#include "PanelState.h"
#include "PanelValues.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>

class CustomerCodeList;


struct PanelRuleInputs
{
    int userMode = UserModeBasic;
    bool connected = false;
    bool osdp = false;
    int readerType = 1;
    int firmware = 0x999;
    bool regionConfigured = true;
    QSet<QString> expanded; // collapsible panels ("CPanelReadData", ...) that are expanded
};

struct PanelView
{
    struct State
    {
        bool visible = true;
        bool enabled = true;
        // Which of the two a rule decided; the window leaves the other alone.
        bool visibleRuled = false;
        bool enabledRuled = false;
    };
    struct Range
    {
        int minimum = 0;
        int maximum = 0;
    };
    QHash<QString, State> controls;   // only the names a rule speaks about
    QHash<QString, QString> texts;    // label captions
    QHash<QString, QString> hints;    // tool tips
    QHash<QString, QString> suffixes; // unit suffixes of edits
    QHash<QString, Range> sliders;

    void show(const QString& name, bool on)
    {
        controls[name].visible = on;
        controls[name].visibleRuled = true;
    }
    void enable(const QString& name, bool on)
    {
        controls[name].enabled = on;
        controls[name].enabledRuled = true;
    }
    bool visible(const QString& name) const { return controls.value(name).visible; }
    bool enabled(const QString& name) const { return controls.value(name).enabled; }
};

// The eleven collapsible panels in side-bar order, and the inner panel of each.
const QStringList& CollapsiblePanels();
QString InnerPanelOf(const QString& collapsiblePanel); // "CPanelReadData" -> "PanelReadData2"

// Applies every panel rule. Rules that force a value (the Select mode on old
// firmware, the long-range model's Read / AES exclusion, DIP switch 8, slider
// limits) change `values`.
PanelView ApplyPanelRules(const PanelRuleInputs& in, PanelValues& values, const PanelState& state,
                          const CustomerCodeList& codes);

// Texts of the extra output's information labels.
struct WiegandInfo
{
    QString title;  // LabelWiegandInfo1
    QString layout; // LabelWiegandInfo2 and its hint
};
WiegandInfo WiegandInfoText(const PanelValues& v);
QString MagstripeBin2BcdText(const PanelValues& v);

// UpdateUI may be asked for again while it runs (its own changes fire change
// handlers): such a call only records the wish, and the running pass repeats
// once when it ends, also when it ends by an exception.
class NonReentrantRunner
{
public:
    explicit NonReentrantRunner(std::function<void()> pass) : m_pass(std::move(pass)) {}
    void run();
    bool running() const { return m_running; }

private:
    std::function<void()> m_pass;
    bool m_running = false;
    bool m_again = false;
};
