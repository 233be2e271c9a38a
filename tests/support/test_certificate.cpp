/*
 * Runs the openssl command line tool to make an elliptic curve key and a self-signed certificate
 * in a temporary folder, then reads both PEM files back into Qt objects. A step that fails ends
 * the call with no identity. The folder is deleted with its QTemporaryDir on every return, so the
 * result must be held in memory.
 */
#include "support/test_certificate.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace vorelune::test {

std::optional<TestIdentity> makeTestIdentity(const QString& commonName,
                                             const QString& subjectAltName) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return std::nullopt;
    }
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    // -nodes leaves the key file unencrypted, so openssl asks for no passphrase and the key can be
    // read back without one.
    QStringList arguments = {QStringLiteral("req"),
                             QStringLiteral("-x509"),
                             QStringLiteral("-newkey"),
                             QStringLiteral("ec"),
                             QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"),
                             QStringLiteral("-nodes"),
                             QStringLiteral("-keyout"),
                             keyPath,
                             QStringLiteral("-out"),
                             certPath,
                             QStringLiteral("-days"),
                             QStringLiteral("1"),
                             QStringLiteral("-subj"),
                             QStringLiteral("/CN=") + commonName};
    if (!subjectAltName.isEmpty()) {
        arguments << QStringLiteral("-addext")
                  << QStringLiteral("subjectAltName=") + subjectAltName;
    }
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished also returns false when the program could not start, so a missing openssl
    // ends here. The wait blocks the calling thread, for up to 30 seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        return std::nullopt;
    }
    QFile keyFile(keyPath);
    QFile certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    TestIdentity id{QSslCertificate(certFile.readAll(), QSsl::Pem),
                    QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
    if (id.certificate.isNull() || id.key.isNull()) {
        return std::nullopt;
    }
    return id;
}

}  // namespace vorelune::test
