#pragma once
// A till session against a real server process, and a recorder of the message boxes the
// code under test would have shown.

#include "ServerProcess.h"

#include "platform/msg/Msg.h"

#include <QStringList>

#include <mutex>

class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    QStringList texts() const;
    QList<Msg::Shown> boxes() const;
    void clear();
    // The answer given to boxes with more than one button.
    void answer(Msg::Button b) { m_answer = b; }

private:
    mutable std::mutex m_mutex;
    QList<Msg::Shown> m_boxes;
    Msg::Button m_answer = Msg::Button::Yes;
    Msg::Hook m_previous;
};

// Opens the session of the till on the server (as LinkData does, without the dialog).
bool OpenTillSession(const ServerProcess &server);
// Signs the session on as the operator, as the login window's czydl does (the sign-on token
// kept for a reconnection), leaving the till's state (Czy, its rights) as it is. The server
// serves nothing but the start-up and the login window before. True when it took the sign-on.
bool SignOnTillSession(const QString &name, const QString &password);
void CloseTillSession();
