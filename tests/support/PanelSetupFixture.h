#pragma once
// The side bar's panels shown over the reader session, with the inputs of
// their rules (reader type, firmware, user mode) set by the test. Needs
// tessaro_config_ui.

#include "PanelSetup.h"
#include "SessionFixture.h"

#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

class PanelSetupFixture : public SessionFixture
{
protected:
    PanelSetup setup{session.Panels(), comm, prompts};
    PanelRuleInputs inputs;

    // An expert's side bar of a reader of `readerType`, tall enough to hold
    // the panels the test opens.
    void showSetup(int readerType, int height)
    {
        inputs.readerType = readerType;
        inputs.firmware = 0x999;
        inputs.userMode = UserModeExpert;
        setup.setRuleInputs([this] { return inputs; });
        setup.resize(300, height);
        setup.show();
    }

    template <class T> T* widget(const QString& name)
    {
        T* w = qobject_cast<T*>(setup.control(name));
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    bool shown(const QString& name) { return !setup.control(name)->isHidden(); }
};

} // namespace testsupport
