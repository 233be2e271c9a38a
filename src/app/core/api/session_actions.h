#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include "core/di/container.h"

namespace vorelune {

// The two things the user does to the stored session, wherever they do them.
// Both go on when the page that asked has gone; they end early only when the
// container itself goes. Neither navigates: the page that asked goes to the
// login screen if it is still shown.

// "Se déconnecter": removes the stored session, rebuilds the shared client and
// the access token, and raises the login flag (the app's router is rebuilt
// for a signed-out user). False when the container went meanwhile.
QCoro::Task<bool> signOut(di::Container& container);

// Stores `url` (trimmed by the caller) as the server address and rebuilds the
// shared client for it. A stored session issued by another origin than the new
// address's is then ended by signOut: the session belongs to its server.
// Another path, or a trailing slash, on the same origin keeps the session.
// True when the session was ended.
QCoro::Task<bool> changeServerUrl(di::Container& container, QString url);

}  // namespace vorelune
