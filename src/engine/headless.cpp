/*
 * Parses a text script into events and feeds them to the engine frame by frame, without a window.
 * Parsed or scheduled events wait in ScriptedFrames, keyed by absolute frame number; each step
 * hands over those of the coming frame and then runs it. Pointer events become full pointer states
 * built on the engine's current one, while keys are pushed as they are.
 */
#include "engine/headless.h"

#include <cmath>
#include <sstream>

namespace uc {

namespace {
// Error messages quote at most this much of a script line, cut at a character edge.
std::string quotedShort(const std::string& s) {
  constexpr std::size_t kMax = 60;
  std::size_t n = s.size();
  // The cut steps back over UTF-8 continuation bytes: with a two-byte character at bytes 59 and
  // 60, n drops from 60 to 59 and the character is left out whole.
  if (n > kMax) {
    n = kMax;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  }
  // Appended, not "\"" + s: GCC 12 warns falsely (-Wrestrict) on that form.
  std::string q(1, '"');
  q.append(s, 0, n);
  q += n < s.size() ? "...\"" : "\"";
  return q;
}
Key keyNamed(const std::string& name) {
  static const std::pair<const char*, Key> kKeys[] = {{"left", Key::Left},   {"right", Key::Right},
                                                      {"up", Key::Up},       {"down", Key::Down},
                                                      {"enter", Key::Enter}, {"space", Key::Space}};
  for (const auto& [n, k] : kKeys)
    if (name == n) return k;
  return Key::None;
}
}  // namespace

// Events are appended to `out` without clearing it, and those read before a faulty line stay there
// when false is returned.
bool parsePointerScript(const std::string& text, std::vector<PointerEvent>& out,
                        std::string& error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  long lastFrame = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // The carriage return counts as blank, so empty lines of a file with CRLF endings are skipped
    // too.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream ls(line);
    long frame = 0;
    std::string kind;
    float x = 0, y = 0;
    std::string extra;
    const auto fault = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why + ": " + quotedShort(line);
      return false;
    };
    if (!(ls >> frame >> kind))
      return fault("expected \"<frame> press|move|release <x> <y>\" or \"<frame> key <name>\"");
    if (frame < 1) return fault("the frame must be 1 or more");
    // Equal frames pass, so 5, 5, 7 is accepted and 7, 5 is not.
    if (frame < lastFrame) return fault("frames must not go backwards");
    if (kind == "key") {
      std::string name;
      if (!(ls >> name) || (ls >> extra)) return fault("expected \"<frame> key <name>\"");
      const Key k = keyNamed(name);
      if (k == Key::None) return fault("unknown key " + quotedShort(name));
      lastFrame = frame;
      out.push_back({frame, PointerKind::Key, 0, 0, k});
      continue;
    }
    // Reading one more word must fail: "5 press 10 20 30" is refused for its trailing 30.
    if (!(ls >> x >> y) || (ls >> extra))
      return fault("expected \"<frame> press|move|release <x> <y>\"");
    if (!std::isfinite(x) || !std::isfinite(y)) return fault("the position must be finite");
    PointerKind k;
    if (kind == "press")
      k = PointerKind::Press;
    else if (kind == "move")
      k = PointerKind::Move;
    else if (kind == "release")
      k = PointerKind::Release;
    else
      return fault("unknown event " + quotedShort(kind));
    lastFrame = frame;
    out.push_back({frame, k, x, y});
  }
  return true;
}

void applyPointerEvent(PointerState& p, const PointerEvent& e) {
  if (e.kind == PointerKind::Key) return;
  p.x = e.x;
  p.y = e.y;
  if (e.kind == PointerKind::Press) p.down = true;
  if (e.kind == PointerKind::Release) p.down = false;
}

void pushScriptEvent(Engine& engine, const PointerEvent& e) {
  if (e.kind == PointerKind::Key) {
    engine.pushKey(e.key);
    return;
  }
  // Starts from the engine's state so that a move keeps the button as it was, up or down.
  PointerState p = engine.pointer();
  applyPointerEvent(p, e);
  engine.pushPointer(p);
}

// The engine is given the address of audio_, which is declared before engine_ and therefore built
// first and destroyed last.
HeadlessHost::HeadlessHost(std::filesystem::path assetsRoot, float step)
    : engine_(Engine::Config{std::move(assetsRoot), &audio_, nullptr}), step_(step) {}

void ScriptedFrames::step(Engine& engine, float dt) {
  // The count covers frames already run, so with 4 run the events of frame 5 are due.
  const long next = engine.time().frameCount + 1;
  auto range = events_.equal_range(next);
  // A multimap keeps equal keys in insertion order, so a press added before a release in the same
  // frame is pushed first.
  for (auto it = range.first; it != range.second; ++it) pushScriptEvent(engine, it->second);
  events_.erase(range.first, range.second);
  engine.step(dt);
}

void HeadlessHost::schedule(PointerKind kind, float x, float y, long inFrames) {
  // Zero or a negative count becomes 1, the earliest frame still to run: at frame 10, both 0 and 1
  // give 11.
  const long at = frame() + (inFrames < 1 ? 1 : inFrames);
  frames_.add(PointerEvent{at, kind, x, y});
}

void HeadlessHost::addEvents(const std::vector<PointerEvent>& events) {
  for (const auto& e : events) frames_.add(e);
}

void HeadlessHost::run(long frames) {
  // The quit request is checked before each frame, so fewer than `frames` may run, and none once
  // it is set.
  for (long i = 0; i < frames && !engine_.quitRequested(); ++i) frames_.step(engine_, step_);
}

}  // namespace uc
