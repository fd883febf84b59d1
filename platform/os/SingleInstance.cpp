#include "platform/os/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// One message is one line of UTF-8; a peer that sends a longer line is cut off.
template<typename Emit>
void readLines(QLocalSocket *socket, Emit emitText)
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(SingleInstance::maxMessageBytes + 2);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        line.chop(1);
        emitText(QString::fromUtf8(line));
    }
    if (socket->bytesAvailable() > SingleInstance::maxMessageBytes)
        socket->abort();
}

} // namespace

QString SingleInstance::defaultFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

SingleInstance::SingleInstance(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent), m_name(name), m_folder(folder.isEmpty() ? defaultFolder() : folder),
      m_lock(m_folder + u'/' + name + QStringLiteral(".lock"))
{
    // The program runs for days: an old lock of a live process is never stale. A lock left
    // by a process that is gone is taken over by QLockFile itself.
    m_lock.setStaleLockTime(0);
    if (m_lock.tryLock(0)) {
        m_state = State::Primary;
    } else {
        m_state = m_lock.error() == QLockFile::LockFailedError ? State::AlreadyRunning : State::Unavailable;
        return;
    }

    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a crashed instance is ours to replace: we hold the lock.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        qWarning("SingleInstance: cannot listen on %s: %s", qPrintable(socketPath()),
                 qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    if (m_state == State::Primary)
        m_lock.unlock();
}

QString SingleInstance::lockFilePath() const { return m_folder + u'/' + m_name + QStringLiteral(".lock"); }

QString SingleInstance::socketPath() const { return m_folder + u'/' + m_name + QStringLiteral(".sock"); }

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto emitText = [this](const QString &text) { emit messageReceived(text); };
        connect(socket, &QLocalSocket::readyRead, this, [socket, emitText] { readLines(socket, emitText); });
        connect(socket, &QLocalSocket::disconnected, this, [socket, emitText] {
            readLines(socket, emitText);
            socket->deleteLater();
        });
        // Data may have arrived with the connection.
        readLines(socket, emitText);
    }
}

bool SingleInstance::sendMessage(const QString &text, int timeoutMs) const
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.contains('\n') || bytes.contains('\r') || bytes.size() > maxMessageBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(bytes + '\n');
    bool ok = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return ok;
}
