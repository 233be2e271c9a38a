# Headers parsed once per target instead of once per translation unit: each of
# the Qt, QCoro and JSON headers below takes longer to parse than most of our
# own files take to compile, and nearly every file pulls in several of them;
# the tests add GoogleTest and QtTest. A file must still include what it uses:
# turn the option off to check that.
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

set(VORELUNE_TEST_PCH_HEADERS
  ${VORELUNE_APP_PCH_HEADERS}
  <QtTest/QSignalSpy> <QtTest/QTest>
  <gmock/gmock.h> <gtest/gtest.h>)

# Precompiles `headers` for `target`.
function(vorelune_precompile_headers target)
  if(VORELUNE_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Lets `target` use the headers precompiled for `from`; both must be compiled
# with the same flags and definitions, or GCC quietly parses the headers again.
function(vorelune_reuse_precompiled_headers target from)
  if(VORELUNE_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
