#pragma once
// One running copy of a program per user: a lock file claims the name, and a local socket
// beside it lets later copies hand text (card numbers) to the running one.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Primary,          // this object holds the name and listens for messages
        AlreadyRunning,   // another live instance holds the name
        Unavailable,      // the lock could not be made (folder missing, no rights): run alone
    };

    static QString defaultName() { return QStringLiteral("QZorin_Member_Client"); }
    // The user's runtime folder (XDG_RUNTIME_DIR or Qt's per-user fallback).
    static QString defaultFolder();

    // Claims name in folder at once; state() tells the outcome.
    explicit SingleInstance(const QString &name = defaultName(), const QString &folder = QString(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    State state() const { return m_state; }
    bool alreadyRunning() const { return m_state == State::AlreadyRunning; }

    // Hands text to the running instance. False when nobody listens, when the text holds a
    // line break or is longer than maxMessageBytes in UTF-8.
    bool sendMessage(const QString &text, int timeoutMs = 2000) const;

    static constexpr int maxMessageBytes = 4096;

    QString lockFilePath() const;
    QString socketPath() const;

signals:
    // On the primary instance, once per message, in the order sent.
    void messageReceived(const QString &text);

private:
    void acceptConnections();

    QString m_name;
    QString m_folder;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
    State m_state = State::Unavailable;
};
