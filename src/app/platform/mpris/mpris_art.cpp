#include "platform/mpris/mpris_art.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QLoggingCategory>
#include <QSaveFile>
#include <exception>

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(mprisArtLog, "vorelune.desktop", QtWarningMsg)

}  // namespace

QCoro::Task<std::optional<QUrl>> coverAsLocalFile(std::shared_ptr<CoverImageCache> covers,
                                                  CoverHeadersRule headers, QString directory,
                                                  QUrl url) {
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex().left(32));
    const QString path = QDir(directory).filePath(name + QStringLiteral(".img"));
    if (QFile::exists(path)) {
        co_return QUrl::fromLocalFile(path);
    }
    QByteArray image;
    try {
        image = co_await covers->fetch(url, std::move(headers));
    } catch (const std::exception& failure) {
        qCInfo(mprisArtLog) << "no cover for the desktop:" << failure.what();
        co_return std::nullopt;
    }
    if (!QDir().mkpath(directory)) {
        co_return std::nullopt;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit()) {
        qCWarning(mprisArtLog) << "the cover for the desktop could not be written";
        co_return std::nullopt;
    }
    co_return QUrl::fromLocalFile(path);
}

}  // namespace vorelune
