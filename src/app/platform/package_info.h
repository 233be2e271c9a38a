#pragma once

#include <QObject>
#include <QString>

namespace vorelune {

// The program's own version name and build number.
class PackageInfo : public QObject {
    Q_OBJECT
public:
    PackageInfo(QString version, QString buildNumber, QObject* parent = nullptr)
        : QObject(parent), version_(std::move(version)), buildNumber_(std::move(buildNumber)) {}
    // Taken from the build configuration.
    static std::unique_ptr<PackageInfo> fromBuild();

    const QString& version() const { return version_; }
    const QString& buildNumber() const { return buildNumber_; }

private:
    QString version_;
    QString buildNumber_;
};

}  // namespace vorelune
