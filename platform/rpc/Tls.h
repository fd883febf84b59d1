#pragma once
// The TLS layer of the session: the server's key and self-signed certificate, the contexts
// both ends use, and the fingerprint a till pins. No chain is validated (nobody signs a
// shop's server): the till's pinned fingerprint is the check.

#include "platform/rpc/Rpc.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct ssl_st;
struct ssl_ctx_st;
struct x509_st;

namespace Rpc::Tls {

// A key and its self-signed certificate, both PEM.
struct Identity
{
    QByteArray keyPem;
    QByteArray certPem;
    bool isNull() const { return keyPem.isEmpty() || certPem.isEmpty(); }
};

// A fresh EC P-256 key and a certificate for it, valid for many years.
Identity makeIdentity(const QString &commonName);
// Reads the key and certificate files, making both (owner-only) when neither exists yet.
// created tells which. Throws RpcError naming the file when one is missing, unreadable or bad,
// and naming the key file and its mode when group or others may read it.
Identity loadOrCreate(const QString &keyPath, const QString &certPath, bool *created = nullptr);

// SHA-256 of the certificate's DER form as "AB:CD:...", upper-case (empty for a bad one).
QString fingerprint(const QByteArray &certPem);
QString fingerprint(const x509_st *cert);
// A fingerprint as a user may type it: spaces, dashes and case do not matter. Empty when the
// text is not 32 bytes of hex.
QString normalizedFingerprint(const QString &text);

using Context = std::shared_ptr<ssl_ctx_st>;
// TLS 1.2 at least, 1.3 preferred; TLS 1.2 only with ECDHE and AES-GCM or ChaCha20-Poly1305;
// no session tickets (a till keeps one long-lived link).
Context serverContext(const Identity &identity);   // throws RpcError for a bad identity
Context clientContext();

// Owns one SSL object.
struct SslFree
{
    void operator()(ssl_st *ssl) const;
};
using Ssl = std::unique_ptr<ssl_st, SslFree>;
Ssl newSsl(const Context &context, int fd);

// What the last failed TLS call left in OpenSSL's error queue, for a log line or a message
// (clears the queue).
QString lastError();

} // namespace Rpc::Tls
