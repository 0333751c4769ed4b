// Work posted to the main thread: a throwing item is logged with where it was
// posted, and the items after it still run.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/log.h"
#include "engine/main_queue.h"

namespace uc {
namespace {

TEST(MainThreadQueue, AThrowingItemIsLoggedWithItsOriginAndTheRestRun) {
  MainThreadQueue q;
  std::vector<int> ran;
  q.post([&] { ran.push_back(1); });
  q.post([] { throw std::runtime_error("advert answer broke"); });
  q.post([] { throw 7; });
  q.post([&] { ran.push_back(4); });
  LogCapture log;
  q.drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 4}));
  ASSERT_EQ(log.count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.contains(LogLevel::Error, "main_queue_test.cpp:"));
  EXPECT_TRUE(log.contains(LogLevel::Error, "threw: advert answer broke"));
  EXPECT_TRUE(q.empty());
}

}  // namespace
}  // namespace uc
