#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "core/images/cover_image_cache.h"

namespace vorelune {

inline constexpr int kCoverFilesKept = 16;

// The cover at `url` as a local file the desktop can read: fetched through the
// cover cache (with the headers `headers` gives, so a cover behind the bearer
// works) and written once into `directory` under a name made from the
// address. The desktop never sees the address, nor any credential. The folder
// is made (or made again) readable by the owner only, and so is each file. Only the
// newest kCoverFilesKept files stay in `directory`. None when the cover cannot
// be had or written.
QCoro::Task<std::optional<QUrl>> coverAsLocalFile(std::shared_ptr<CoverImageCache> covers,
                                                  CoverHeadersRule headers, QString directory,
                                                  QUrl url);

}  // namespace vorelune
