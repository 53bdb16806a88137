#pragma once
// Tessaro as a whole, made in its fixed order when the program starts and
// living until it ends: the about box (the splash), the reader session (the
// communication module and the core around it), the main window that receives
// the session, and the list dialog. main() and the start-up benchmark both
// build the program through this.

#include "GuiPrompts.h"
#include "TFormAbout.h"
#include "ReaderSession.h"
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
    ReaderSession& Session() { return m_session; }

    // The settings file of the user: Tessaro.ini below the roaming data folder, in TORVE/Tessaro.
    static QString DefaultSettingsPath();

private:
    GuiPrompts m_prompts;
    TFormAbout m_about;
    ReaderSession m_session;
    std::unique_ptr<TFormMain> m_main;
    std::unique_ptr<TFormSelect> m_select;
};
