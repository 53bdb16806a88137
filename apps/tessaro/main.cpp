// Tessaro: wiring only. The windows are made in a fixed order and live until
// the program ends; the main window reads the settings when it is made and
// writes them when it closes.

#include "ProgramVersion.h"
#include "TessaroApp.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramVersion::productName());
    QApplication::setOrganizationName(ProgramVersion::companyName());
    QApplication::setApplicationVersion(ProgramVersion::productVersion());

    MainWindowOptions options;
    options.settingsPath = TessaroApp::DefaultSettingsPath();
    options.arguments = QApplication::arguments().mid(1);
    options.versionFileFolder = QDir::currentPath();

    TessaroApp tessaro(options);
    tessaro.Main().show();
    return app.exec();
}
