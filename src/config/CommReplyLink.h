#pragma once
// Binds the reply dispatcher to the communication module: reply lines flow from
// the link into DispatchReply, the dispatcher's console lines into the link's
// console, and connect / disconnect reset the identity queries. Unbinds when
// destroyed.

#include "ReplyLink.h"

#include <QList>
#include <QMetaObject>

class ReplyDispatcher;
class TFormComm;

class CommReplyLink : public ReplyLink
{
public:
    CommReplyLink(TFormComm& comm, ReplyDispatcher& dispatcher);
    ~CommReplyLink() override;
    CommReplyLink(const CommReplyLink&) = delete;
    CommReplyLink& operator=(const CommReplyLink&) = delete;

    void CompleteCommand() override;
    void StartStartupTimer() override;
    void SetLastReplyCode(int code) override;
    bool SendCommand(const QString& text, int timeoutMs, bool askOnError) override;
    bool IsOpen() const override;

    TFormComm& comm() const { return m_comm; }

private:
    TFormComm& m_comm;
    ReplyDispatcher& m_dispatcher;
    QList<QMetaObject::Connection> m_connections;
};
