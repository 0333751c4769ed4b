// The game's log shortcuts, for every layer from the frame up. `log` writes "Ruvo"
// and, for each value, ", " and its text form (text_form.h) to the information log;
// `warn`, `log1` and `log2` are silent channels: they take anything and write nothing.
// The facade's `qav::_log`, `qav::_warn`, `qav::_log1` and `qav::_log2` forward here.
#pragma once

#include <string>

#include "engine/log.h"
#include "frame/text_form.h"

namespace uc {

struct GameLog {
  template <class... T>
  static void log(const T&... vs) {
    std::string line = "Ruvo";
    ((line += ", ", line += textOf(vs)), ...);
    EngineLog::info(line);
  }
  template <class... T>
  static void log1(const T&...) {}
  template <class... T>
  static void log2(const T&...) {}
  template <class... T>
  static void warn(const T&...) {}
};

}  // namespace uc
