// The game's sound effects: one player for the whole game, and a cache of the clips
// looked up so far. The facade's `qav::_say`, `qav::say_map` and `qav::_audioSource`
// are this player, this cache and `play`.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

namespace uc {

struct AudioClip;
class AudioSource;

struct GameSound {
  // Sound cache; a missing clip is kept as null and never looked up again (one still on
  // its way to the page is not missing).
  static std::unordered_map<std::string, std::shared_ptr<const AudioClip>> cache;
  // The sound player, attached to the scene's main camera at each scene load (the
  // registry's rebuild sets it).
  static AudioSource* player;

  // Plays a sound effect from "sound\<name>", cutting the one playing. Without a live
  // player the sound is dropped with a warning; with the sound off, quietly.
  static void play(const std::string& name);
  // The resource a sound name is played from ("sound\<name>").
  static std::string clipPath(const std::string& name);

  // What the framework's buttons play when released: a sound name as `play` takes,
  // which the game sets (at static set-up, say). Empty: the buttons are silent.
  static std::string& buttonSound();
  // Plays the buttons' sound, if there is one.
  static void playButton();

  // The player's sound switch, a preference of the save file ("sound": "on" or "off",
  // absent means on), so it holds across runs.
  static constexpr const char* kPref = "sound";
  static bool enabled();
  static void setEnabled(bool on);
};

}  // namespace uc
