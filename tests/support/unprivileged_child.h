#pragma once

#include <functional>

namespace quorvane::test {

// The user and group an unprivileged child runs as ("nobody").
inline constexpr unsigned kUnprivilegedID = 65534;

// Runs `body` in a forked child that first drops to uid/gid 65534, for tests of permission
// handling that root would bypass. The child's gtest failures (EXPECT_*, ASSERT_*) come back to
// the calling test as failures at their own file and line; an exception escaping `body`, a failed
// privilege drop or a child that dies are reported as failures too. Call it only while the process
// has no other threads running: only the calling thread exists in the child. A process that is
// not root is unprivileged already: `body` then runs in it directly.
void runAsUnprivilegedUser(const std::function<void()>& body);

} // namespace quorvane::test
