#pragma once

#include <QSslCertificate>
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

}  // namespace vorelune::test
