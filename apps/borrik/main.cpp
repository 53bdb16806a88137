// Borrik: writes reader firmware through the MSP430 bootstrap loader.
#include "FlasherCommandLine.h"
#include "MessageBoxPrompts.h"
#include "ProgramInfo.h"
#include "TFlasher.h"
#include "TFormMain.h"
#include "UserPrompts.h"
#include "d2xxif.h"

#include <QApplication>
#include <QIcon>
#include <QTime>
#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    // Before the GUI starts, so that both work without a display.
    if (const InfoRequest info = FindInfoRequest(argc, argv); info != InfoRequest::None) {
        QCoreApplication core(argc, argv);
        const QString text = info == InfoRequest::Help
            ? FlasherHelpText(FlasherSettingsPath(QCoreApplication::applicationFilePath()))
            : QStringLiteral("Borrik " BORRIK_VERSION "\n");
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    // -batch runs without a display; decide before the GUI platform loads.
    bool batch = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = QByteArray(argv[i]).toLower();
        if (a == "-batch" || a == "/batch")
            batch = true;
    }
    if (batch) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Production lines read stderr line by line: the toolkit's notes about
        // the display-less platform are not messages; a trace shows them as
        // time-stamped lines like the session log.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(text));
            else if (qEnvironmentVariableIsSet("BORRIK_TRACE"))
                std::fprintf(stderr, "%s qt: %s\n",
                             qPrintable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz"))), qPrintable(text));
        });
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Borrik"));
    QApplication::setApplicationVersion(QStringLiteral(BORRIK_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/borrik.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.torve.Borrik"));

    const TFlasherCommandLine cl = ParseFlasherCommandLine(QApplication::arguments().mid(1));
    RulePrompts rulePrompts;
    MessageBoxPrompts boxPrompts;
    UserPrompts& prompts = batch ? static_cast<UserPrompts&>(rulePrompts) : boxPrompts;
    if (cl.usage) {
        prompts.information(FlasherUsageText(QApplication::applicationFilePath()));
        return 0;
    }
    if (!cl.error.isEmpty()) {
        prompts.error(cl.error);
        return 0;
    }

    const QString settingsPath = FlasherSettingsPath(QApplication::applicationFilePath());
    QStringList ports = FlasherPortList();
    const TFlasherSettings settings = ReadFlasherSettings(settingsPath, ports.value(0));

    TFlasher flasher(prompts);
    flasher.portText = ports.contains(settings.comport) ? settings.comport : QString();
    flasher.baudText = TFlasher::kBaudList.contains(settings.baudrate) ? settings.baudrate : QString();
    flasher.fileName = settings.file;
    flasher.applyCommandLine(cl, ports);

    const std::unique_ptr<FtdiBus> bus = CreateLibFtdiBus();
    D2xxIf d2xx(*bus);
    flasher.setReanimator(&d2xx);

    if (batch) {
        // Unattended: the run's result is the last line on stderr.
        if (qEnvironmentVariableIsSet("BORRIK_TRACE"))
            QObject::connect(&flasher, &TFlasher::logLine, [](const QString& l) { std::fprintf(stderr, "%s\n", qPrintable(l)); });
        flasher.LoadImage();
        const int result = flasher.Run();
        if (result == 0)
            std::fprintf(stderr, "%s\n", qPrintable(BslResultText(0)));
        else if (result == kResultNoImage)
            std::fprintf(stderr, "Invalid firmware file\n");
        return flasher.exitCode();
    }

    TFormMain window(flasher, boxPrompts, settingsPath, ports, settings);
    boxPrompts.setParentWidget(&window);
    window.show();
    app.exec();
    return flasher.exitCode();
}
