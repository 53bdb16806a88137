#include "CommReplyLink.h"

#include "ReplyDispatcher.h"
#include "TFormComm.h"

CommReplyLink::CommReplyLink(TFormComm& comm, ReplyDispatcher& dispatcher)
    : m_comm(comm), m_dispatcher(dispatcher)
{
    m_dispatcher.setLink(this);
    m_comm.SetReplyDispatcher([d = &dispatcher](const QString& line) { d->DispatchReply(line); });
    m_connections << QObject::connect(&dispatcher, &ReplyDispatcher::consoleLog, &comm,
                                      [c = &comm](const QString& text, unsigned rgb) { c->ConsoleLog(text, rgb); });
    m_connections << QObject::connect(&comm, &TFormComm::ConnectStarting, &dispatcher,
                                      &ReplyDispatcher::OnLinkConnecting);
    m_connections << QObject::connect(&comm, &TFormComm::DisconnectStarting, &dispatcher,
                                      &ReplyDispatcher::OnLinkClosed);
}

CommReplyLink::~CommReplyLink()
{
    for (const auto& c : m_connections)
        QObject::disconnect(c);
    m_comm.SetReplyDispatcher({});
    if (m_dispatcher.link() == this)
        m_dispatcher.setLink(nullptr);
}

void CommReplyLink::CompleteCommand()
{
    m_comm.CompleteCommand();
}

void CommReplyLink::StartStartupTimer()
{
    m_comm.StartStartupTimer();
}

void CommReplyLink::SetLastReplyCode(int code)
{
    m_comm.SetLastReplyCode(code);
}

bool CommReplyLink::SendCommand(const QString& text, int timeoutMs, bool askOnError)
{
    return m_comm.SendCommand(text, timeoutMs, askOnError);
}

bool CommReplyLink::IsOpen() const
{
    return m_comm.IsOpen();
}
