/*
 * Checks that polling a scan's token does nothing until cancel() is called, and then throws a
 * NativeScanError of kind cancelled with its German text.
 */
#include <gtest/gtest.h>

#include "engine/vocabulary/cancellation_poll.h"
#include "engine/vocabulary/native_scan_error.h"

using namespace quorvane;

TEST(Cancellation, PollThrowsCancelled) {
    NativeScanCancellation token;
    EXPECT_NO_THROW(pollCancellation(token));
    token.cancel();
    try {
        pollCancellation(token);
        FAIL() << "expected a throw";
    } catch (const NativeScanError& e) {
        EXPECT_EQ(e.kind(), NativeScanError::Kind::cancelled);
        EXPECT_STREQ(e.what(), "Der Scan wurde abgebrochen.");
    }
}
