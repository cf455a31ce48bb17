#pragma once

#include <functional>

#include <sys/types.h>

// The user id tests drop to ("nobody").
constexpr uid_t kUnprivilegedUid = 65534;
constexpr gid_t kUnprivilegedGid = 65534;
// A second ordinary user, for "another user than the one at the console" ("bin": a user
// the system knows, which the bus requires of its peers).
constexpr uid_t kSecondUnprivilegedUid = 2;
constexpr gid_t kSecondUnprivilegedGid = 2;

// Runs the step in a forked child that has dropped to an unprivileged user (CI runs as
// root, so "permission denied" needs a real ordinary user). The child's answer is its
// exit status (0..255); -1 when the child could not be started, could not drop its
// rights or died by a signal. The step must not touch the parent's event loop.
int runUnprivileged(const std::function<int()>& step, uid_t uid = kUnprivilegedUid,
                    gid_t gid = kUnprivilegedGid);

// True when the process may switch users (is root).
bool canDropPrivileges();

// True when tests that need root must run: CI (environment CI=true) runs them as root, so
// there such a test that finds itself without root fails instead of skipping, which would
// hide a broken environment.
bool rootTestsRequired();
