// Sound through SDL_mixer: one player, a new clip cuts the one playing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"

namespace uc {

class SdlAudio final : public AudioBackend {
 public:
  // When the device first opens: at once, or at the first clip (the page: browsers hold
  // sound until a touch anyway, and opening it is a noticeable part of a phone's start).
  enum class Open { Now, AtFirstClip };
  // Opens the sound device; with no sound card it falls back to SDL's dummy driver,
  // which plays into nothing. Null with a reason only when even that fails. Opened at
  // the first clip, a device that cannot open is told then, as a reopening one is.
  static std::unique_ptr<SdlAudio> create(std::string& error, Open when = Open::Now);
  ~SdlAudio() override;
  void play(const AudioClip& clip) override;
  void stop() override;
  // Whether a clip is sounding now.
  bool playing() const;
  // Called while the window's loop waits, with a steady clock in seconds: once
  // nothing has played for five seconds the sound device is closed (its thread wakes
  // 40 times a second even in silence); the next clip opens it again.
  void rest(double now);
  bool deviceOpen() const;
  // Every clip asked for, in order, whether or not a device heard it.
  const std::vector<std::string>& played() const { return played_; }
  // The driver in use ("dummy" when there is no sound card).
  const std::string& driver() const { return driver_; }

  struct Impl;

 private:
  SdlAudio();
  // Opens the device, at the first time with the dummy driver as the fallback; false with
  // the reason.
  bool openOutput(std::string& error);
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> played_;
  std::string driver_;
};

}  // namespace uc
