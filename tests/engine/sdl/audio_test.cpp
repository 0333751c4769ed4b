// Sound through SDL_mixer, on a machine without a sound card.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/resources.h"
#include "engine/sdl/audio.h"
#include "support/temp_path.h"

namespace uc {
namespace {

TEST(SdlAudio, PlaysIntoNothingWithoutASoundCardAndRecordsWhatPlayed) {
  // A driver that cannot open stands for the missing sound card.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string error;
  auto audio = SdlAudio::create(error);
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(audio) << error;
  EXPECT_EQ(audio->driver(), "dummy");

  Resources res(UC_SOURCE_ASSETS);
  auto click = res.loadClip("sound\\click_btn");
  auto win = res.loadClip("sound/win");
  ASSERT_TRUE(click && win);
  audio->play(*click);
  audio->play(*win);  // cuts the click
  audio->play(*click);
  EXPECT_EQ(audio->played(),
            (std::vector<std::string>{"sound\\click_btn", "sound/win", "sound\\click_btn"}));
  audio->stop();
}

TEST(SdlAudio, AnUnreadableClipIsReportedAndStillRecorded) {
  std::string error;
  auto audio = SdlAudio::create(error);
  ASSERT_TRUE(audio) << error;
  const auto bad = test::tempPath("uc_not_a_sound.wav");
  std::ofstream(bad) << "not a sound";
  LogCapture log;
  audio->play(AudioClip{"broken", bad});
  audio->play(AudioClip{"broken", bad});
  EXPECT_EQ(log.count(LogLevel::Error), 1u) << "reported once";
  EXPECT_TRUE(log.contains(LogLevel::Error, "uc_not_a_sound.wav"));
  EXPECT_EQ(audio->played().size(), 2u);
}

// A still window closes the sound device after five silent seconds; the next clip
// opens it again, and a bad file is still reported once.
TEST(SdlAudio, RestsAfterFiveSilentSecondsAndOpensAgainForTheNextClip) {
  std::string error;
  auto audio = SdlAudio::create(error);
  ASSERT_TRUE(audio) << error;
  Resources res(UC_SOURCE_ASSETS);
  auto click = res.loadClip("sound/click_btn");
  ASSERT_TRUE(click);
  const auto bad = test::tempPath("uc_not_a_sound_either.wav");
  std::ofstream(bad) << "not a sound";
  LogCapture log;
  audio->play(AudioClip{"broken", bad});
  audio->rest(100.0);
  audio->rest(104.9);
  EXPECT_TRUE(audio->deviceOpen());
  audio->rest(105.0);
  EXPECT_FALSE(audio->deviceOpen());
  audio->rest(200.0);
  EXPECT_FALSE(audio->deviceOpen());
  audio->play(*click);
  EXPECT_TRUE(audio->deviceOpen());
  audio->play(AudioClip{"broken", bad});
  EXPECT_EQ(log.count(LogLevel::Error), 1u) << "reported once";
  // A clip starts the five seconds again.
  audio->stop();
  audio->rest(300.0);
  audio->rest(304.0);
  EXPECT_TRUE(audio->deviceOpen());
  EXPECT_EQ(audio->played().size(), 3u);
}

// The page's sound opens with the first clip, not at the start.
TEST(SdlAudio, OpenedAtTheFirstClipStaysClosedUntilThen) {
  std::string error;
  auto audio = SdlAudio::create(error, SdlAudio::Open::AtFirstClip);
  ASSERT_TRUE(audio) << error;
  EXPECT_FALSE(audio->deviceOpen());
  EXPECT_TRUE(audio->driver().empty());
  Resources res(UC_SOURCE_ASSETS);
  auto click = res.loadClip("sound/click_btn");
  ASSERT_TRUE(click);
  audio->play(*click);
  EXPECT_TRUE(audio->deviceOpen());
  EXPECT_FALSE(audio->driver().empty());
  EXPECT_EQ(audio->played(), std::vector<std::string>{click->name});
}

}  // namespace
}  // namespace uc
