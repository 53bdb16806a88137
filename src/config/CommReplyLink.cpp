#include "CommReplyLink.h"

#include "ReplyDispatcher.h"
#include "TFormComm.h"

CommReplyLink::CommReplyLink(TFormComm& comm, ReplyDispatcher& dispatcher)
    : m_comm(&comm), m_dispatcher(&dispatcher), m_bound(true)
{
    dispatcher.setLink(this);
    comm.SetReplyDispatcher([d = m_dispatcher, c = m_comm](const QString& line) {
        if (d)
            d->DispatchReply(line);
        else if (c)
            c->BasicDispatch(line);
    });
    m_connections << QObject::connect(&dispatcher, &ReplyDispatcher::consoleLog, &comm,
                                      [c = &comm](const QString& text, unsigned rgb) { c->ConsoleLog(text, rgb); });
    m_connections << QObject::connect(&comm, &TFormComm::ConnectStarting, &dispatcher,
                                      &ReplyDispatcher::OnLinkConnecting);
    m_connections << QObject::connect(&comm, &TFormComm::DisconnectStarting, &dispatcher,
                                      &ReplyDispatcher::OnLinkClosed);
}

CommReplyLink::CommReplyLink(TFormComm& comm)
    : m_comm(&comm)
{
}

CommReplyLink::~CommReplyLink()
{
    for (const auto& c : m_connections)
        QObject::disconnect(c);
    if (!m_bound)
        return; // adapter only: the caller owns the routing
    if (m_comm)
        m_comm->SetReplyDispatcher({});
    if (m_dispatcher && m_dispatcher->link() == this)
        m_dispatcher->setLink(nullptr);
}

void CommReplyLink::CompleteCommand()
{
    if (m_comm)
        m_comm->CompleteCommand();
}

void CommReplyLink::StartStartupTimer()
{
    if (m_comm)
        m_comm->StartStartupTimer();
}

void CommReplyLink::SetLastReplyCode(int code)
{
    if (m_comm)
        m_comm->SetLastReplyCode(code);
}

bool CommReplyLink::SendCommand(const QString& text, int timeoutMs, bool askOnError)
{
    return m_comm && m_comm->SendCommand(text, timeoutMs, askOnError);
}

bool CommReplyLink::IsOpen() const
{
    return m_comm && m_comm->IsOpen();
}
