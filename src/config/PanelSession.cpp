/*
 * Builds the session's shared panel objects. Values, state and code list are declared before the
 * controller, so they exist when it takes references. Factory controls are set before its reply
 * handlers are installed.
 */
#include "PanelSession.h"

#include "PanelRegisters.h"

PanelSession::PanelSession(ReaderIdentity& identity, RegisterTable& table, RegisterIO& registers, ReaderLink& comm,
                           ReplyDispatcher& dispatcher, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_identity(identity),
      m_controller(m_values, m_state, m_codes, identity, table, registers, comm, prompts)
{
    setObjectName(QStringLiteral("PanelSession"));
    // The controls start as a reader leaves the factory.
    ApplyFactoryControls(m_values);
    m_controller.install(dispatcher);
}

