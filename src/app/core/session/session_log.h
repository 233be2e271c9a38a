#pragma once

#include <QLoggingCategory>

namespace vorelune {

// Token refresh and keep-alive. Quiet below warnings by default; nothing
// logged here carries a token, a header or a body.
Q_DECLARE_LOGGING_CATEGORY(lcSession)

}  // namespace vorelune
