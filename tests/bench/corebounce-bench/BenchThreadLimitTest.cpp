// corebounce-bench under a pids limit that refuses its worker threads.
#include "tests/support/PidsLimit.h"

namespace {

TEST(BenchThreadLimitTest, ARefusedThreadGivesOneLineAndTheCouldNotRunStatus) {
  pidslimit::ExpectOneLineAndStatus(COREBOUNCE_BENCH_PROGRAM, {"--level", "2", "--threads"}, 1);
}

}  // namespace
