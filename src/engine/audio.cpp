/*
 * Keeps just each clip's name, so a clip played twice is listed twice.
 */
#include "engine/audio.h"

#include "engine/resources.h"

namespace uc {

void RecordingAudio::play(const AudioClip& clip) { played_.push_back(clip.name); }

}  // namespace uc
