#pragma once
// Tessaro's windows, made in their fixed order when the program starts and
// living until it ends: the about box (the splash), the communication module,
// the main window and the list dialog. main() and the start-up benchmark both
// build the program through this.

#include "GuiPrompts.h"
#include "TFormAbout.h"
#include "TFormComm.h"
#include "TFormMain.h"
#include "TFormSelect.h"

#include <memory>

class TessaroApp
{
public:
    // A QApplication must exist. `options.about` and the port dialog are filled in here.
    explicit TessaroApp(MainWindowOptions options);
    ~TessaroApp();
    TessaroApp(const TessaroApp&) = delete;
    TessaroApp& operator=(const TessaroApp&) = delete;

    TFormMain& Main() { return *m_main; }

    // The settings file of the user: Tessaro.ini below the roaming data folder, in TORVE/Tessaro.
    static QString DefaultSettingsPath();

private:
    GuiPrompts m_prompts;
    TFormAbout m_about;
    TFormComm m_comm;
    std::unique_ptr<TFormMain> m_main;
    std::unique_ptr<TFormSelect> m_select;
};
