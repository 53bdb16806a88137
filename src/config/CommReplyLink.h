#pragma once
// Binds the reply dispatcher to the communication module: reply lines flow from
// the link into DispatchReply, the dispatcher's console lines into the link's
// console, and connect / disconnect reset the identity queries. Unbinds when
// destroyed; either side may already be gone by then.

#include "ReplyLink.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

class ReplyDispatcher;
class TFormComm;

class CommReplyLink : public ReplyLink
{
public:
    // Binds both ways (reply lines, console, connect / disconnect).
    CommReplyLink(TFormComm& comm, ReplyDispatcher& dispatcher);
    // Only the adapter: the caller routes lines and signals itself and hands
    // this object to ReplyDispatcher::setLink (and clears it again before
    // this object goes).
    explicit CommReplyLink(TFormComm& comm);
    ~CommReplyLink() override;
    CommReplyLink(const CommReplyLink&) = delete;
    CommReplyLink& operator=(const CommReplyLink&) = delete;

    void CompleteCommand() override;
    void StartStartupTimer() override;
    void SetLastReplyCode(int code) override;
    bool SendCommand(const QString& text, int timeoutMs, bool askOnError) override;
    bool IsOpen() const override;

private:
    QPointer<TFormComm> m_comm;
    QPointer<ReplyDispatcher> m_dispatcher;
    bool m_bound = false;
    QList<QMetaObject::Connection> m_connections;
};
