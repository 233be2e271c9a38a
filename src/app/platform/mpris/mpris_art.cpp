#include "platform/mpris/mpris_art.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <exception>

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(mprisArtLog, "vorelune.desktop", QtWarningMsg)

// Removes all but the newest kCoverFilesKept covers from `directory`: the
// desktop only ever shows the current one, and the folder must not grow with
// every album played. `current`, just written, always stays.
void pruneCoverFiles(const QString& directory, const QString& current) {
    const QFileInfoList files =
        QDir(directory).entryInfoList({QStringLiteral("*.img")}, QDir::Files, QDir::Time);
    const QString currentName = QFileInfo(current).fileName();
    qsizetype kept = 1;
    for (const QFileInfo& file : files) {
        if (file.fileName() != currentName && ++kept > kCoverFilesKept) {
            QFile::remove(file.filePath());
        }
    }
}

constexpr QFileDevice::Permissions kOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFileDevice::ExeOwner;

// The covers tell what the listener plays: their folder is the owner's alone,
// also when an earlier version left it open to others.
bool makePrivateFolder(const QString& directory) {
    const QFileInfo folder(directory);
    if (!folder.isDir() &&
        (!QDir().mkpath(folder.absolutePath()) || !QDir().mkdir(directory, kOwnerOnlyFolder))) {
        return false;
    }
    return QFile::setPermissions(directory, kOwnerOnlyFolder);
}

}  // namespace

QCoro::Task<std::optional<QUrl>> coverAsLocalFile(std::shared_ptr<CoverImageCache> covers,
                                                  CoverHeadersRule headers, QString directory,
                                                  QUrl url) {
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex().left(32));
    const QString path = QDir(directory).filePath(name + QStringLiteral(".img"));
    if (QFile::exists(path)) {
        makePrivateFolder(directory);
        co_return QUrl::fromLocalFile(path);
    }
    QByteArray image;
    try {
        image = co_await covers->fetch(url, std::move(headers));
    } catch (const std::exception& failure) {
        qCInfo(mprisArtLog) << "no cover for the desktop:" << failure.what();
        co_return std::nullopt;
    }
    if (!makePrivateFolder(directory)) {
        qCWarning(mprisArtLog) << "the folder of the covers for the desktop could not be made";
        co_return std::nullopt;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnlyFile) ||
        file.write(image) != image.size() || !file.commit()) {
        qCWarning(mprisArtLog) << "the cover for the desktop could not be written";
        co_return std::nullopt;
    }
    pruneCoverFiles(directory, path);
    co_return QUrl::fromLocalFile(path);
}

}  // namespace vorelune
