#include "engine/sdl/web_page.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdio>
#include <string>

#include "engine/save_file.h"
#include "engine/scene.h"

// web/glue.js keeps Module.ucScreen current: {version, w, h, x, y, sw, sh}.
// clang-format off
EM_JS(int, uc_page_screen, (double* out, int seen), {
  const s = Module['ucScreen'];
  if (!s || s.version === seen) return seen;
  HEAPF64.set([s.w, s.h, s.x, s.y, s.sw, s.sh], out >> 3);
  return s.version;
});
EM_JS(void, uc_page_items, (const char* json), {
  if (Module['ucA11yItems']) Module['ucA11yItems'](UTF8ToString(json));
});
EM_JS(void, uc_page_texts, (const char* json), {
  if (Module['ucA11yTexts']) Module['ucA11yTexts'](UTF8ToString(json));
});
EM_JS(void, uc_page_say, (const char* text), {
  if (Module['ucA11ySay']) Module['ucA11ySay'](UTF8ToString(text));
});
EM_JS(int, uc_page_arriving, (const char* path), {
  return Module['ucArriving'] && Module['ucArriving'](UTF8ToString(path)) ? 1 : 0;
});
// SDL's sound output (a ScriptProcessorNode) asks for samples all the time, silence
// included; a suspended context asks for none.
EM_JS(void, uc_page_audio, (int on), {
  const a = Module['SDL2'] && Module['SDL2'].audioContext;
  if (!a) return;
  // Asked whatever the state says: a suspend asked just before may still be under way.
  if (on) a.resume().catch(function () {});
  if (!on && a.state === 'running') a.suspend().catch(function () {});
});
// clang-format on

namespace {

constexpr double kSilenceBeforeRest = 0.5;  // seconds of silence before the output stops
bool sleeping = false;
long wakeTimer = 0;
bool soundOn = true;
double silentSince = -1;

double nowSeconds() { return emscripten_get_now() / 1000; }

bool savesLost = false;

}  // namespace

// The glue calls this on input; the page's own timer at the due time. A page whose
// saves another tab took over stays stopped (Module.ucStopped).
extern "C" EMSCRIPTEN_KEEPALIVE void uc_page_wake() {
  if (!sleeping || EM_ASM_INT({ return Module['ucStopped'] ? 1 : 0; })) return;
  sleeping = false;
  if (wakeTimer) emscripten_clear_timeout(wakeTimer);
  wakeTimer = 0;
  emscripten_resume_main_loop();
}

// A tap on a published target, asked for by the mirror; it lands in the next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void uc_a11y_tap(int index) {
  if (uc::Engine* e = uc::Engine::current()) e->pushActivation(index);
  uc_page_wake();  // a still page runs the frame that carries it out
}

// The glue tells when neither IndexedDB nor localStorage keeps the save folder (its
// writes then fail, so the store holds its values), and when one keeps it again: what
// the store held is written at once.
extern "C" EMSCRIPTEN_KEEPALIVE void uc_page_saves_kept(int kept) {
  savesLost = !kept;
  if (kept) uc::SaveFile::shared().flush();
  uc_page_wake();
}

namespace uc {

namespace {
void appendJson(std::string& out, const std::string& s) {
  out += '"';
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}
}  // namespace

void pageAccess(Accessibility& access) {
  static long seen = -1;
  static std::string sent, sentTexts;
  if (access.revision() != seen) {
    std::string texts = "[";
    for (const std::string& t : access.texts()) {
      if (texts.size() > 1) texts += ',';
      appendJson(texts, t);
    }
    texts += ']';
    if (texts != sentTexts) uc_page_texts(texts.c_str());
    sentTexts = std::move(texts);
    seen = access.revision();
    std::string json = "[";
    for (const AccessItem& i : access.items()) {
      if (json.size() > 1) json += ',';
      json += "{\"name\":";
      appendJson(json, i.name);
      json += ",\"row\":" + std::to_string(i.row) + ",\"col\":" + std::to_string(i.col) + "}";
    }
    json += ']';
    // The mirror has no places: a target that only moved (a window popping in) is no news.
    if (json != sent) uc_page_items(json.c_str());
    sent = std::move(json);
  }
  for (const std::string& line : access.takeSpoken()) uc_page_say(line.c_str());
}

bool pageScreenChanged(Vec2& size, Rect& safe) {
  static int seen = -1;
  double v[6] = {};
  const int now = uc_page_screen(v, seen);
  if (now == seen) return false;
  seen = now;
  size = {static_cast<float>(v[0]), static_cast<float>(v[1])};
  safe = {static_cast<float>(v[2]), static_cast<float>(v[3]), static_cast<float>(v[4]),
          static_cast<float>(v[5])};
  return size.x > 0 && size.y > 0;
}

void pageFrameDone(double wait, bool sounding) {
  const double now = nowSeconds();
  if (sounding)
    silentSince = -1;
  else if (silentSince < 0)
    silentSince = now;
  if (soundOn && silentSince >= 0 && now - silentSince >= kSilenceBeforeRest) {
    soundOn = false;
    uc_page_audio(0);
  }
  // While the output may still have to stop, look again by then.
  if (soundOn && wait > kSilenceBeforeRest) wait = kSilenceBeforeRest;
  if (!(wait > 0)) return;
  sleeping = true;
  emscripten_pause_main_loop();
  wakeTimer = emscripten_set_timeout(
      [](void*) {
        wakeTimer = 0;
        uc_page_wake();
      },
      wait * 1000, nullptr);
}

void pageWake() { uc_page_wake(); }

bool pageSavesLost() { return savesLost; }

bool pageFileArriving(const std::filesystem::path& file) {
  return uc_page_arriving(file.c_str()) != 0;
}

void pageSoundStarts() {
  silentSince = -1;
  // Every clip, not only after a rest: the page makes the context suspended, at a touch.
  soundOn = true;
  uc_page_audio(1);
}

}  // namespace uc
#endif
