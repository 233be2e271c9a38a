/*
 * Defines the logging category, with warnings as its default threshold.
 */
#include "core/http/http_log.h"

namespace vorelune {

Q_LOGGING_CATEGORY(lcHttp, "vorelune.http", QtWarningMsg)

}  // namespace vorelune
