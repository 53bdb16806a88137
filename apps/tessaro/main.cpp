// Tessaro: wiring only. The windows are made in a fixed order and live until
// the program ends; the main window reads the settings when it is made and
// writes them when it closes.

#include "CommandLine.h"
#include "ProgramInfo.h"
#include "ProgramVersion.h"
#include "TessaroApp.h"
#include "UTools.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <cstdio>

int main(int argc, char** argv)
{
    // Before the GUI starts, so that both work without a display.
    if (const InfoRequest info = FindInfoRequest(argc, argv); info != InfoRequest::None) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(ProgramVersion::productName());
        QCoreApplication::setOrganizationName(ProgramVersion::companyName());
        const QString text = info == InfoRequest::Help
            ? CommandLineHelpText(AppDataFolder(ProgramVersion::companyName(), false) + ProgramVersion::productName()
                                  + QStringLiteral(".ini"))
            : ProgramVersion::productName() + QLatin1Char(' ') + ProgramVersion::productVersion() + QLatin1Char('\n');
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(ProgramVersion::productName());
    QApplication::setOrganizationName(ProgramVersion::companyName());
    QApplication::setApplicationVersion(ProgramVersion::productVersion());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tessaro.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.torve.Tessaro"));

    MainWindowOptions options;
    options.settingsPath = TessaroApp::DefaultSettingsPath();
    options.arguments = QApplication::arguments().mid(1);
    options.versionFileFolder = QDir::currentPath();

    TessaroApp tessaro(options);
    tessaro.Main().show();
    return app.exec();
}
