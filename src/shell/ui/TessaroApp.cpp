#include "TessaroApp.h"

#include "ProgramVersion.h"
#include "TFormSelCom.h"
#include "UTools.h"

#include <QApplication>
#include <QProxyStyle>

namespace {
// Hints show after a quarter of a second.
class HintStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 250;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

TessaroApp::TessaroApp(MainWindowOptions options) : m_comm(&m_prompts)
{
    QApplication::setStyle(new HintStyle);
    options.about = &m_about;
    m_main = std::make_unique<TFormMain>(m_comm, m_prompts, options);
    TFormMain* main = m_main.get();
    main->SetPortSelectorFactory([main]() -> std::unique_ptr<PortSelector> {
        return std::make_unique<TFormSelCom>(main);
    });
    m_prompts.setParentWidget(main);
    m_select = std::make_unique<TFormSelect>(main);
    m_prompts.setSelectDialog(m_select.get());
}

TessaroApp::~TessaroApp()
{
    // The list dialog is a child of the main window: it goes first.
    m_select.reset();
    m_main.reset();
}

QString TessaroApp::DefaultSettingsPath()
{
    return AppDataFolder(ProgramVersion::companyName(), true) + ProgramVersion::productName() + QStringLiteral(".ini");
}
