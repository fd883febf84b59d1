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
void CloseTillSession();
