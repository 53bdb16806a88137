/*
 * Builds the program's long-lived parts in dependency order and tunes tooltips for the whole
 * application. A proxy style shortens the delay before a hint appears, and an application-wide
 * event filter keeps a hint up for a day instead of the usual timeout. The constructor hands the
 * session and the splash to the main window, then wires the port dialog factory and the shared
 * prompts to that window.
 */
#include "TessaroApp.h"

#include "ProgramVersion.h"
#include "TFormSelCom.h"
#include "UTools.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>

namespace {
// Hints show after a quarter of a second.
class HintStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // The wake-up delay is 250 ms; every other hint falls through to the base style.
        if (hint == SH_ToolTip_WakeUpDelay)
            return 250;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Hints stay until the mouse leaves their control, however long they are read.
class LastingHints : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty())
            return false;
        // One day in milliseconds (86,400,000), so in practice the hint closes only when the mouse
        // leaves its control.
        constexpr int kDay = 24 * 3600 * 1000;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget, {}, kDay);
        // Returning true stops the default handling from replacing this hint with one on the
        // normal timeout.
        return true;
    }
};
} // namespace

TessaroApp::TessaroApp(MainWindowOptions options) : m_session(m_prompts)
{
    QApplication::setStyle(new HintStyle);
    qApp->installEventFilter(new LastingHints(qApp));
    // The splash pointer must be set before the window is built, because the window receives the
    // options in its constructor.
    options.about = &m_about;
    m_main = std::make_unique<TFormMain>(m_session, options);
    TFormMain* main = m_main.get();
    // The factory captures the window so that each port dialog is created as its child.
    main->SetPortSelectorFactory([main]() -> std::unique_ptr<PortSelector> {
        return std::make_unique<TFormSelCom>(main);
    });
    m_prompts.setParentWidget(main);
    m_select = std::make_unique<TFormSelect>(main);
    // The prompts get their parent and list dialog only after the window exists, because both are
    // children of it.
    m_prompts.setSelectDialog(m_select.get());
}

TessaroApp::~TessaroApp()
{
    // The list dialog is a child of the main window: it goes first.
    m_select.reset();
    // Deleting the window first would destroy the dialog as its child and leave m_select holding a
    // freed pointer.
    m_main.reset();
}

QString TessaroApp::DefaultSettingsPath()
{
    return AppDataFolder(ProgramVersion::companyName(), true) + ProgramVersion::productName() + QStringLiteral(".ini");
}
