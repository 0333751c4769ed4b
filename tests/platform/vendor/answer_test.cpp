// How the stand-ins answer: from a thread of their own, acting only on the main thread
// of the engine that asked, and never after that engine is gone. Token masking.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/headless.h"
#include "platform/vendor/answer.h"
#include "platform/vendor/reward_ad.h"
#include "platform/vendor/store_sdk.h"
#include "platform/vendor/union_fcm.h"

namespace uc {
namespace {

TEST(Answers, AVerdictFromAnotherThreadActsOnlyOnTheMainThread) {
  HeadlessHost host{UC_TEST_DATA};
  ASSERT_TRUE(host.engine().start("empty"));
  vendor::StandInCompliance kit(vendor::ComplianceAnswers::parse("1030"));
  std::atomic<int> calls = 0;
  std::thread::id ranOn;
  int code = 0;
  kit.init({"g", true, false}, [&](int c, const std::string&) {
    ++calls;
    ranOn = std::this_thread::get_id();
    code = c;
  });
  kit.startup("someone");
  kit.flush();  // the verdict has left its thread: it waits in the main queue
  EXPECT_FALSE(host.engine().mainQueue().empty());
  EXPECT_EQ(calls, 0);
  host.run(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(code, 1030);
}

TEST(Answers, OneHelperPostsInTheOrderAskedWhateverTheDelays) {
  HeadlessHost host{UC_TEST_DATA};
  ASSERT_TRUE(host.engine().start("empty"));
  vendor::AnswerThreads threads;
  std::string order;
  threads.later(
      vendor::currentAnswerQueue(), [&] { order += "a"; }, 5.0);
  threads.later(vendor::currentAnswerQueue(), [&] { order += "b"; });
  threads.flush();  // cuts the delay short
  host.run(1);
  EXPECT_EQ(order, "ab");
}

// Each stand-in holds an answer, the engine goes, the answer is let go: nothing runs
// and nothing freed is touched (the asan build checks the second).
TEST(Answers, AnAnswerForAGoneEngineIsDropped) {
  struct Heard final : vendor::RewardAdListener, vendor::UnionFcmListener {
    int* n;
    explicit Heard(int* c) : n(c) {}
    void onRewardVerify(bool, int, const std::string&) override { ++*n; }
    void onSkippedVideo() override { ++*n; }
    void OnSucceed(const vendor::UnionUser*) override { ++*n; }
    void OnFailed(int, const std::string&) override { ++*n; }
  };
  int heard = 0;
  auto listener = std::make_shared<Heard>(&heard);
  vendor::HeadlessRewardAd ad;
  vendor::StandInStore store;
  vendor::StandInCompliance kit;
  vendor::StandInUnionFcm fcm;
  ad.holdAnswers(true);
  store.holdAnswers(true);
  kit.holdAnswers(true);
  fcm.holdAnswers(true);
  {
    HeadlessHost host{UC_TEST_DATA};
    ASSERT_TRUE(host.engine().start("empty"));
    ad.setListener(listener);
    ASSERT_TRUE(ad.show());
    store.init({});
    store.guestLogin([&](const vendor::Result<vendor::StoreUser>&) { ++heard; });
    kit.init({}, [&](int, const std::string&) { ++heard; });
    kit.startup("someone");
    fcm.init("g", 1, listener);
  }
  ad.flush();
  store.flush();
  kit.flush();
  fcm.flush();
  HeadlessHost next{UC_TEST_DATA};  // a new engine hears nothing meant for the old one
  ASSERT_TRUE(next.engine().start("empty"));
  next.run(2);
  EXPECT_EQ(heard, 0);
}

TEST(Answers, TokensAreMaskedButTheirLastFourCharacters) {
  struct Row {
    const char* token;
    const char* masked;
  };
  const Row rows[] = {
      {"", ""},
      {"a", "*"},
      {"abcd", "****"},
      {"abcde", "*bcde"},
      {"0123456789abcdefghij", "****************ghij"},
      {"令牌甲乙丙丁戊", "***乙丙丁戊"},  // characters, not bytes
      {"ab令牌", "****"},
  };
  for (const Row& r : rows) EXPECT_EQ(vendor::maskToken(r.token), r.masked) << r.masked;
}

TEST(Answers, AnswerWordsAreCheckedAndNamedWhenUnknown) {
  std::string bad;
  const auto store = vendor::StoreAnswers::parse("signed-in, login-error,delay=0,soon", &bad);
  EXPECT_TRUE(store.signedIn);
  EXPECT_EQ(store.login, vendor::StoreAnswers::Login::OtherError);
  EXPECT_EQ(store.delay, 0);
  EXPECT_EQ(bad, "soon");
  bad.clear();
  const auto anti = vendor::ComplianceAnswers::parse("1050,age=8,delay=70", &bad);
  EXPECT_EQ(anti.code, 1050);
  EXPECT_EQ(anti.age, 8);
  EXPECT_EQ(bad, "delay=70");
  bad.clear();
  const auto fcm = vendor::UnionFcmAnswers::parse("2003", &bad);
  EXPECT_EQ(fcm.kind, vendor::UnionFcmAnswers::Kind::Failure);
  EXPECT_EQ(fcm.code, 2003);
  EXPECT_TRUE(bad.empty());
}

}  // namespace
}  // namespace uc
