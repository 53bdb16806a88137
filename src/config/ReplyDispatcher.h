#pragma once
// Every reply line the link delivers passes DispatchReply: it is logged, the
// lines that steer the link ("DONE", "START", "TEST") are acted on, and every
// other line is decoded into a reply code and payload and handed to the handler
// of the command it answers. Handlers of the configuration panels, registers,
// diagnostics and customer codes register themselves per reply code; a reply
// of any other kind (or of a kind whose handler is not registered) is a tag
// event. The identity replies (version, temperature) are handled here.

#include "ReaderIdentity.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>
#include <functional>

class ReaderLink;
class UserPrompts;

struct Reply
{
    int code = 0;       // full reply code, status nibble included
    QByteArray payload; // bytes after the reply code
    QString line;       // the line as received
};

// When the main window refreshes after a reply of a kind.
enum class ReplyRefresh {
    None,          // the handler decides
    AfterHandler,  // only when the handler ran
    Always,        // also when the payload was too short
};

struct ReplyKind
{
    int code;         // low 12 bits
    int minLength;    // payload bytes the handler needs
    ReplyRefresh refresh;
};

class ReplyDispatcher : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const Reply&)>;
    using TagEventHandler = std::function<void(const QString& line)>;

    static constexpr unsigned kReplyColour = 0x008000; // RGB of received lines
    static constexpr int kListComplete = 255;
    static constexpr int kTestModeHoldMs = 1000;

    ReplyDispatcher(ReaderIdentity& identity, UserPrompts& prompts, QObject* parent = nullptr);
    ~ReplyDispatcher() override;

    void setLink(ReaderLink* link) { m_link = link; }
    ReaderLink* link() const { return m_link; }
    ReaderIdentity& identity() { return m_identity; }
    const ReaderIdentity& identity() const { return m_identity; }

    // One reply line, in arrival order.
    void DispatchReply(const QString& line);

    // The reply kinds the reader knows (low 12 bits), with the payload length
    // their handlers need; nullptr for any other code.
    static const ReplyKind* FindReplyKind(int code12);
    // Installs the handler of one reply kind of the table; false for a code
    // outside the table and for the kinds handled here (version, temperature,
    // the ignored 0x1FB). An empty handler removes it again.
    bool setHandler(int code12, Handler handler);
    bool hasHandler(int code12) const;
    void setTagEventHandler(TagEventHandler handler) { m_tagEvent = std::move(handler); }

    // Menu commands "Get firmware version" / "Get reader temperature": the
    // answer is shown in a box when it arrives.
    bool mnuGetVersionClick();
    bool mnuGetTemperatureClick();

    // Link life cycle: connecting forgets the firmware version, closing the
    // link forgets the menu queries.
    void OnLinkConnecting();
    void OnLinkClosed();

    void SetTestMode(bool on);
    bool testModeWarning() const { return m_testMode; }

    // Asks the window to recompute what it shows; handlers end with it.
    void UpdateUI() { emit updateUiRequested(); }

    bool VersionQueryPending = false;
    bool TemperatureQueryPending = false;
    double ReaderTemperature = 0.0;
    int ListReadCount = 0;
    int LastRegisterRead = 0;

signals:
    void consoleLog(const QString& text, unsigned rgb);
    void updateUiRequested();
    void identityChanged();
    void temperatureChanged(double celsius);
    void testModeChanged(bool on);

private:
    void OnTestModeTimer();
    void handleVersion(const Reply& reply);
    void handleTemperature(const Reply& reply);
    void toTagEvent(const QString& line);

    ReaderIdentity& m_identity;
    UserPrompts& m_prompts;
    ReaderLink* m_link = nullptr;
    TagEventHandler m_tagEvent;
    std::vector<Handler> m_handlers; // one per reply kind of the table, in its order
    QTimer m_testModeTimer;
    bool m_testMode = false;
};
