#include "Session.h"

#include "core/logic/session/pdm.h"
#include "core/logic/session/U_Public.h"

MessageRecorder::MessageRecorder()
{
    m_previous = Msg::setHook([this](const Msg::Shown &box) {
        std::lock_guard lock(m_mutex);
        m_boxes.append(box);
        return box.buttons.size() > 1 ? m_answer : box.defaultButton;
    });
}

MessageRecorder::~MessageRecorder() { Msg::setHook(m_previous); }

QStringList MessageRecorder::texts() const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const auto &b : m_boxes)
        out << b.text;
    return out;
}

QList<Msg::Shown> MessageRecorder::boxes() const
{
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

void MessageRecorder::clear()
{
    std::lock_guard lock(m_mutex);
    m_boxes.clear();
}

bool OpenTillSession(const ServerProcess &server)
{
    CreateDM();
    GetGUID();
    DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")] = ServerProcess::password();
    return Load_Server(QStringLiteral("127.0.0.1"), QString::number(server.port()));
}

void CloseTillSession()
{
    QMutexLocker lock(&SessionLock());
    delete _Server;
    _Server = nullptr;
    if (DM)
        DM->Con1.Close();
}
