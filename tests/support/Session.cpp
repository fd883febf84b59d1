/*
 * Records the message boxes shown through Msg's hook, and opens, signs on and closes the till's
 * session on a test server. MessageRecorder installs its hook when constructed and puts back the
 * previous hook when destroyed, so recorders must end in the reverse order they began. A mutex
 * guards the recorded list, which the hook fills and the readers copy. OpenTillSession must come
 * before SignOnTillSession, and CloseTillSession ends what they set up.
 */
#include "Session.h"

#include "core/logic/session/pdm.h"
#include "core/logic/session/U_Public.h"

MessageRecorder::MessageRecorder()
{
    // A box with more than one button gets the set answer, Yes unless answer() changed it; a
    // one-button box gets its own default button.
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
    // The password goes into the connection's parameters before Load_Server connects with them.
    DM->Con1.Params[QStringLiteral("DSAuthenticationPassword")] = ServerProcess::password();
    return Load_Server(QStringLiteral("127.0.0.1"), QString::number(server.port()));
}

bool SignOnTillSession(const QString &name, const QString &password)
{
    // Results 0 and 5 from czydl both count as signed on, and only then is the token fetched. A
    // failed token fetch keeps an empty token. Success also needs the server to have answered.
    const CallOutcome answer = TypedCall(ResultRule::Ignore, [&](TServerMethods1Client &s, QString &text) {
        const int r = s.czydl(text, name, sGUID, 0, password);
        if (r == 0 || r == 5) {
            QString token;
            if (s.GetSignOnToken(token) != 0)
                token.clear();
            KeepSignOnToken(token);
        }
        return r;
    });
    return answer.answered && (answer.iRet == 0 || answer.iRet == 5);
}

void CloseTillSession()
{
    QMutexLocker lock(&SessionLock());
    SetPinnedFingerprint(QString());   // the next test's server has a key of its own
    // The server client is deleted and the connection closed while the session lock is held.
    delete _Server;
    _Server = nullptr;
    if (DM)
        DM->Con1.Close();
}
