# Headers parsed once per target instead of once per translation unit: each of
# the Qt, QCoro and JSON headers below takes seconds to parse and nearly every
# file of the library pulls in several of them. A file must still include what
# it uses: turn the option off to check that.
# The test programs do not use one: their files spend their time generating
# code rather than parsing (no measurable gain), and with the standard headers
# precompiled GCC 12 reports std::string copies inlined into a test as
# out-of-bounds memcpy calls (-Warray-bounds, a known false positive).
option(VORELUNE_PRECOMPILE_HEADERS "Precompile the heavy third-party headers" ON)

set(VORELUNE_APP_PCH_HEADERS
  <algorithm> <chrono> <functional> <map> <memory> <optional> <stdexcept> <string> <utility>
  <vector>
  <QByteArray> <QColor> <QDebug> <QList> <QLoggingCategory> <QObject> <QPointer> <QString>
  <QUrl> <QVariant>
  <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkReply> <QtNetwork/QNetworkRequest>
  <QtQml/QQmlComponent> <QtQml/QQmlEngine> <QtQml/qqmlregistration.h>
  <QtQuick/QQuickItem> <QtQuick/QQuickWindow>
  <qcoro/qcorotask.h> <qcoro/qcoronetworkreply.h>
  <nlohmann/json.hpp>)

# Precompiles `headers` for `target`.
function(vorelune_precompile_headers target)
  if(VORELUNE_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
