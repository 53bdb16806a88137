#pragma once
// The program-wide state of the side-bar panels: the panel values, what the
// panels keep of the reader's replies, the customer-code list and the
// controller of their Get and Set buttons. One object of the reader session, so
// that the side bar, backup files and tag decoding share the same list and values.
// QtCore only.

#include "PanelController.h"
#include "PanelState.h"
#include "PanelValues.h"
#include "UCustCodes.h"

#include <QObject>

class ReplyDispatcher;

class PanelSession : public QObject
{
    Q_OBJECT
public:
    // The controller's reply handlers go into `dispatcher`.
    PanelSession(ReaderIdentity& identity, RegisterTable& table, RegisterIO& registers, ReaderLink& comm,
                 ReplyDispatcher& dispatcher, UserPrompts& prompts, QObject* parent = nullptr);

    PanelValues& values() { return m_values; }
    PanelState& state() { return m_state; }
    CustomerCodeList& customerCodes() { return m_codes; }
    PanelController& controller() { return m_controller; }
    ReaderIdentity& identity() { return m_identity; }

private:
    ReaderIdentity& m_identity;
    PanelValues m_values;
    PanelState m_state;
    CustomerCodeList m_codes;
    PanelController m_controller;
};
