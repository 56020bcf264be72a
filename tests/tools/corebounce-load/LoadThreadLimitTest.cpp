// corebounce-load under a pids limit that refuses its worker threads.
#include "tests/support/PidsLimit.h"

namespace {

TEST(LoadThreadLimitTest, ARefusedThreadGivesOneLineAndTheCouldNotRunStatus) {
  pidslimit::ExpectOneLineAndStatus(COREBOUNCE_LOAD_PROGRAM, {"--duration", "2", "--threads"}, 3);
}

}  // namespace
