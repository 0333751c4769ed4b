// Sound output. One player: a new clip cuts the one playing.
#pragma once

#include <string>
#include <vector>

namespace uc {

struct AudioClip;

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void play(const AudioClip& clip) = 0;
  virtual void stop() {}
};

// Plays into nothing and remembers what played; the headless host uses it.
class RecordingAudio : public AudioBackend {
 public:
  void play(const AudioClip& clip) override;
  const std::vector<std::string>& played() const { return played_; }
  void clear() { played_.clear(); }

 private:
  std::vector<std::string> played_;
};

}  // namespace uc
