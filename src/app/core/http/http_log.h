#pragma once

#include <QLoggingCategory>

namespace vorelune {

// The HTTP layer's category, quiet below warnings unless enabled through
// QT_LOGGING_RULES. Nothing logged under it carries a header value, a query or
// a body.
Q_DECLARE_LOGGING_CATEGORY(lcHttp)

}  // namespace vorelune
