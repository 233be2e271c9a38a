#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <optional>

namespace vorelune::test {

// A throwaway key and self-signed certificate for loopback TLS servers.
struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// Made with the openssl command, valid for a day, never written anywhere but
// a private temporary folder. `subjectAltName` as openssl takes it
// ("IP:127.0.0.1"); empty: none. None when openssl is missing or fails.
std::optional<TestIdentity> makeTestIdentity(const QString& commonName,
                                             const QString& subjectAltName = {});

// While it lives, `certificate` is trusted by every TLS connection that Qt
// opens with the default configuration (as the system's trust store would
// hold it); the previous default comes back when it goes.
class TrustedForScope {
public:
    explicit TrustedForScope(const QSslCertificate& certificate)
        : previous_(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration trusting = previous_;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedForScope() { QSslConfiguration::setDefaultConfiguration(previous_); }
    TrustedForScope(const TrustedForScope&) = delete;
    TrustedForScope& operator=(const TrustedForScope&) = delete;

private:
    QSslConfiguration previous_;
};

}  // namespace vorelune::test
