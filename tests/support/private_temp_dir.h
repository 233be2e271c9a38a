#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

namespace vorelune::test {

// Points TMPDIR (and so QDir::tempPath()) at a folder of its own while it
// lives, so that a test can list what code under test left there.
class PrivateTempDir {
public:
    PrivateTempDir()
        : hadTmp_(qEnvironmentVariableIsSet("TMPDIR")), previousTmp_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", dir_.path().toLocal8Bit());
    }
    ~PrivateTempDir() {
        if (hadTmp_) {
            qputenv("TMPDIR", previousTmp_);
        } else {
            qunsetenv("TMPDIR");
        }
    }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool hadTmp_;
    QByteArray previousTmp_;
};

}  // namespace vorelune::test
