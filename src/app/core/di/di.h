#pragma once

// Everything of the reactive container in one include. Features usually need
// only the headers of the provider kinds they declare, plus container.h where
// they read from a container.
//
// Rules that hold for every kind:
// - A provider is a global, immutable declaration; its address is its identity.
// - A value is built on first use and cached in the container; auto-dispose
//   providers drop it as soon as nothing watches or listens (a plain read keeps
//   it until the event loop turns) and build it again on next use.
// - watch() records a dependency: when the dependency changes, the watcher's
//   dispose callbacks run, then its factory runs again. Changes propagate at
//   the end of the outermost operation, each affected provider once.
// - Value providers notify when the rebuilt value differs by ==; state and
//   controller providers when a different object is set (see Notifier);
//   asynchronous ones on every change of their AsyncValue.
// - A keep-alive provider that watches an auto-dispose one keeps it alive.
// - Everything runs on one thread; nothing here locks.

#include "core/di/async_notifier_provider.h"
#include "core/di/async_value.h"
#include "core/di/container.h"
#include "core/di/errors.h"
#include "core/di/family.h"
#include "core/di/future_provider.h"
#include "core/di/notifier_provider.h"
#include "core/di/provider.h"
#include "core/di/provider_watcher.h"
#include "core/di/ref.h"
#include "core/di/state_provider.h"
