// Tessaro: wiring only. The windows are made in a fixed order and live until
// the program ends; the main window reads the settings when it is made and
// writes them when it closes.

#include "GuiPrompts.h"
#include "ProgramVersion.h"
#include "TFormAbout.h"
#include "TFormComm.h"
#include "TFormMain.h"
#include "TFormSelCom.h"
#include "TFormSelect.h"
#include "UTools.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramVersion::productName());
    QApplication::setOrganizationName(ProgramVersion::companyName());
    QApplication::setApplicationVersion(ProgramVersion::productVersion());

    GuiPrompts prompts;
    TFormAbout about; // also the splash
    TFormComm comm(&prompts);

    MainWindowOptions options;
    options.settingsPath =
        AppDataFolder(ProgramVersion::companyName(), true) + ProgramVersion::productName() + QStringLiteral(".ini");
    options.arguments = QApplication::arguments().mid(1);
    options.versionFileFolder = QDir::currentPath();
    options.about = &about;

    TFormMain main(comm, prompts, options);
    main.SetPortSelectorFactory([&main]() -> std::unique_ptr<PortSelector> {
        return std::make_unique<TFormSelCom>(&main);
    });
    prompts.setParentWidget(&main);
    TFormSelect select(&main);
    prompts.setSelectDialog(&select);

    main.show();
    return app.exec();
}
