#pragma once

#include <functional>

namespace quorvane::test {

// Forked children for tests that need another user or a mount namespace of their own.

// The user and group an unprivileged child runs as ("nobody").
inline constexpr unsigned kUnprivilegedID = 65534;

// Runs `body` in a forked child that first drops to uid/gid 65534, for tests of permission
// handling that root would bypass. The child's gtest failures (EXPECT_*, ASSERT_*) come back to
// the calling test as failures at their own file and line; an exception escaping `body`, a failed
// privilege drop or a child that dies are reported as failures too. Call it only while the process
// has no other threads running: only the calling thread exists in the child. A process that is
// not root is unprivileged already: `body` then runs in it directly.
void runAsUnprivilegedUser(const std::function<void()>& body);

// Runs `body` in a forked child in a mount namespace of its own (unshare(CLONE_NEWNS), every mount
// private), so it can bind-mount without touching the machine; failures come back as above. Needs
// root: a test checks that first and skips itself without it. The same rule on threads holds.
void runInPrivateMountNamespace(const std::function<void()>& body);

} // namespace quorvane::test
