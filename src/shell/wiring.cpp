#include "shell/wiring.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/save_file.h"
#if defined(__EMSCRIPTEN__) && defined(UC_HAVE_SDL)
#include "engine/sdl/web_page.h"
#endif

namespace uc {

namespace {

const auto kStartedAt = std::chrono::steady_clock::now();

double msSinceStartUpCode() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStartedAt)
      .count();
}

// Milliseconds since the process started, from the kernel's start time (it counts
// loading the libraries; 10 ms steps; a process started by exec from a script counts
// the script too), else since static set-up.
double msSinceProcessStart() {
  std::ifstream stat("/proc/self/stat"), up("/proc/uptime");
  std::string s;
  double uptime = 0;
  if (std::getline(stat, s) && (up >> uptime)) {
    const auto close = s.rfind(')');
    std::istringstream rest(close == std::string::npos ? std::string() : s.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && (rest >> field); ++i) {
    }
    long long ticks = 0;
    if (rest >> ticks) {
      const double hz = 100.0;  // USER_HZ on Linux
      const double ms = (uptime - static_cast<double>(ticks) / hz) * 1000.0;
      if (ms >= 0) return ms;
    }
  }
  return msSinceStartUpCode();
}

}  // namespace

void showSaveNotice(Engine& engine) {
  static constexpr const char* kName = "(save notice)";
  Scene* scene = engine.activeScene();
  if (!scene) return;
  UiObject* shown = scene->find(kName);
  SaveFile& save = SaveFile::shared();
  // Space may have come back with no save since: held values are tried about once a
  // second, so the notice goes as soon as they are written.
  if (!save.canSave() && save.unsaved() && engine.time().frameCount % 60 == 0) save.flush();
#if defined(__EMSCRIPTEN__) && defined(UC_HAVE_SDL)
  // The browser may keep the saves nowhere (site data blocked, its storage failing).
  const bool wanted = !save.canSave() || pageSavesLost();
  const char* cannot = "此浏览器不能保存进度";
#else
  const bool wanted = !save.canSave();
  const char* cannot = "存档写不进设备，进度无法保存";
#endif
  const char* says = save.fromNewerVersion() ? "存档来自更新的版本，本版本无法保存进度" : cannot;
  if (shown ? shown->activeSelf() == wanted : !wanted) return;
  // This runs after the frame was drawn: a task queued keeps the page or window from
  // resting before the next frame shows the change.
  engine.mainQueue().post([] {});
  // Said once each time it shows, for a screen reader too.
  if (wanted) engine.access().announce(says);
  if (shown) {
    shown->setActive(wanted);
    return;
  }
  // Positions are the pivot's offset from the parent's pivot: the root covers the
  // canvas, the band lies along its bottom edge, where the game shows nothing.
  auto root = std::make_unique<UiObject>(kName);
  root->add<Canvas>().sortingOrder = 30000;
  root->rect().setSizeDelta({kCanvasWidth, kCanvasHeight});
  root->rect().setLocalPosition({kCanvasWidth / 2, kCanvasHeight / 2, 0});
  UiObject& band = root->createChild("band");
  band.rect().setSizeDelta({kCanvasWidth, 110});
  band.rect().setLocalPosition({0, -kCanvasHeight / 2 + 55, 0});
  band.add<UiImage>().setColor({0.55f, 0.08f, 0.08f, 0.92f});
  UiObject& line = band.createChild("text");
  line.rect().setSizeDelta({kCanvasWidth - 80, 110});
  auto& text = line.add<UiText>();
  text.fontSize = 40;
  text.setColor({1, 1, 1, 1});
  text.setText(says);
  scene->addRoot(std::move(root));
}

void addNotch(Scene& scene, Rect safe) {
  UiObject& root = scene.createRoot("SimulatedNotch");
  root.rect().setLocalPosition({kCanvasWidth / 2, kCanvasHeight / 2, 0});
  root.add<Canvas>().sortingOrder = 32500;
  const auto band = [&](const char* name, float x0, float y0, float x1, float y1) {
    if (x1 <= x0 || y1 <= y0) return;
    UiObject& b = root.createChild(name);
    b.rect().setLocalPosition(
        {(x0 + x1) / 2 - kCanvasWidth / 2, (y0 + y1) / 2 - kCanvasHeight / 2, 0});
    b.rect().setSizeDelta({x1 - x0, y1 - y0});
    b.add<UiImage>().setColor({0, 0, 0, 1});
  };
  band("top", 0, safe.y + safe.h, kCanvasWidth, kCanvasHeight);
  band("bottom", 0, 0, kCanvasWidth, safe.y);
  band("left", 0, safe.y, safe.x, safe.y + safe.h);
  band("right", safe.x + safe.w, safe.y, kCanvasWidth, safe.y + safe.h);
}

void logFirstFrame() {
  char buf[128];
  std::snprintf(buf, sizeof buf,
                "first frame finished %.0f ms after process start (%.1f ms after start-up code)",
                msSinceProcessStart(), msSinceStartUpCode());
  EngineLog::info(buf);
}

}  // namespace uc
