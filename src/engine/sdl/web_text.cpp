// Text in the browser: the font's own tables measure it (font_tables.h, the same
// advances and heights as the native rasteriser, so lines break where they do there)
// and the page's text engine draws each line with the same font file, loaded as a
// FontFace, on a 2D canvas whose coverage comes back into the block.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <map>
#include <memory>

#include "engine/log.h"
#include "engine/sdl/font_tables.h"
#include "engine/sdl/text_font.h"

// clang-format off
// The face's family is "uc-text-<id>". Its state: 0 loading, 1 ready, 2 refused.
EM_JS(int, uc_text_face, (const unsigned char* data, int size), {
  var t = Module['ucText'] || (Module['ucText'] = {faces: []});
  var id = t.faces.length;
  var face = {state: 0};
  t.faces.push(face);
  var settled = function(state, error) {
    face.state = state;
    if (error) face.error = String(error);
    Module['_uc_page_wake']();
  };
  try {
    var ff = new FontFace('uc-text-' + id, HEAPU8.slice(data, data + size));
    document.fonts.add(ff);
    if (ff.status === 'loaded') face.state = 1;
    else ff.load().then(function() { settled(1); }, function(e) { settled(2, e); });
  } catch (e) {
    face.state = 2;
    face.error = String(e);
  }
  return id;
});

EM_JS(int, uc_text_face_state, (int id), { return Module['ucText'].faces[id].state; });

// Draws one line white at its baseline and writes its coverage as ARGB8888 pixels
// (white, coverage in alpha) into `out`.
EM_JS(void, uc_text_draw, (int id, int px, const char* text, int w, int h, int ascent,
                          unsigned char* out, int pitch), {
  var t = Module['ucText'];
  if (!t.ctx) {
    t.canvas = document.createElement('canvas');
    t.ctx = t.canvas.getContext('2d', {willReadFrequently: true});
  }
  var c = t.canvas, ctx = t.ctx;
  if (c.width < w || c.height < h) {  // a resize resets the context's settings too
    c.width = Math.max(c.width, w);
    c.height = Math.max(c.height, h);
  }
  ctx.clearRect(0, 0, w, h);
  ctx.font = px + 'px "uc-text-' + id + '"';
  ctx.fillStyle = '#fff';
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  ctx.fillText(UTF8ToString(text), 0, ascent);
  var img = ctx.getImageData(0, 0, w, h).data;
  for (var y = 0; y < h; ++y) {
    var row = (out + y * pitch) >> 2, from = y * w * 4 + 3;
    for (var x = 0; x < w; ++x) HEAPU32[row + x] = ((img[from + x * 4] << 24) | 0xffffff) >>> 0;
  }
});
// clang-format on

namespace uc {

namespace {

struct Face {
  FontTables tables;
  int id = -1;
  bool reported = false;
};

// One face per font file's bytes, whatever the number of sizes.
std::map<const void*, std::unique_ptr<Face>>& faces() {
  static std::map<const void*, std::unique_ptr<Face>> all;
  return all;
}

}  // namespace

struct WebFont {
  Face* face;
  int px;
};

bool textInit() { return true; }
void textQuit() { faces().clear(); }

TextFont* textOpen(const void* data, std::size_t size, int faceIndex, int px, std::string& error) {
  auto& slot = faces()[data];
  if (!slot) {
    auto face = std::make_unique<Face>();
    if (!face->tables.read(static_cast<const unsigned char*>(data), size, faceIndex, error)) {
      faces().erase(data);
      return nullptr;
    }
    face->id = uc_text_face(static_cast<const unsigned char*>(data), static_cast<int>(size));
    slot = std::move(face);
  }
  return new WebFont{slot.get(), px};
}

void textClose(TextFont* f) { delete f; }
bool textHasGlyph(TextFont* f, char32_t cp) { return f->face->tables.hasGlyph(cp); }
int textWidth(TextFont* f, std::string_view utf8) { return f->face->tables.width(utf8, f->px); }
int textHeight(TextFont* f) { return f->face->tables.height(f->px); }
int textLineSkip(TextFont* f) { return f->face->tables.lineSkip(f->px); }

bool textReady(TextFont* f) {
  const int state = uc_text_face_state(f->face->id);
  if (state == 2 && !f->face->reported) {
    f->face->reported = true;
    EngineLog::error("the browser refused the UI font; texts are not drawn");
  }
  return state != 0;
}

SDL_Surface* textLine(TextFont* f, const std::string& utf8) {
  const int w = textWidth(f, utf8), h = textHeight(f);
  if (w <= 0 || h <= 0 || uc_text_face_state(f->face->id) != 1) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  uc_text_draw(f->face->id, f->px, utf8.c_str(), w, h, f->face->tables.ascent(f->px),
               static_cast<unsigned char*>(s->pixels), s->pitch);
  return s;
}

}  // namespace uc

#endif
