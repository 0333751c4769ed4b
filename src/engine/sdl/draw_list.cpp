// The draw list: what a frame draws, collected from the scenes; the areas that
// changed since the last frame drawn; drawing them.
#include <cstring>

#include "engine/sdl/area_merge.h"
#include "engine/sdl/video_impl.h"

namespace uc {

// A quad of the element's local plane (y up), (x0, y0) to (x1, y1), through the
// element's world map onto the canvas target (y down), kept for drawing.
void SdlVideo::Impl::addQuad(const void* who, const Affine2& m, float x0, float y0, float x1,
                             float y1, SDL_Texture* tex, long texId, float u0, float v0, float u1,
                             float v1, SDL_Color c) {
  DrawItem it;
  it.who = who;
  it.tex = tex;
  it.texId = texId;
  it.c = c;
  if (m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0) {
    // Neither turned nor mirrored: the renderers' rectangle paths are much faster
    // than triangles (a full-screen fill costs a fraction).
    const Vec2 tl = m.apply({x0, y1}), br = m.apply({x1, y0});
    it.kind = tex ? DrawItem::Copy : DrawItem::Fill;
    it.dst = {tl.x, float(canvasH) - tl.y, br.x - tl.x, tl.y - br.y};
    if (tex) {
      int tw = 0, th = 0;
      SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
      const auto px = [](float f, int n) { return static_cast<int>(std::lround(f * float(n))); };
      it.src = {px(u0, tw), px(v0, th), px(u1, tw) - px(u0, tw), px(v1, th) - px(v0, th)};
    }
  } else {
    it.kind = DrawItem::Geometry;
    const auto vert = [&](float x, float y, float u, float v) {
      const Vec2 p = m.apply({x, y});
      return SDL_Vertex{{p.x, float(canvasH) - p.y}, c, {u, v}};
    };
    it.vs[0] = vert(x0, y1, u0, v0);
    it.vs[1] = vert(x1, y1, u1, v0);
    it.vs[2] = vert(x1, y0, u1, v1);
    it.vs[3] = vert(x0, y0, u0, v1);
  }
  // Whole pixels touched, one more on every side for the renderers' rounding.
  float lx, ly, hx, hy;
  if (it.kind == DrawItem::Geometry) {
    lx = hx = it.vs[0].position.x;
    ly = hy = it.vs[0].position.y;
    for (const SDL_Vertex& v : it.vs) {
      lx = std::min(lx, v.position.x), hx = std::max(hx, v.position.x);
      ly = std::min(ly, v.position.y), hy = std::max(hy, v.position.y);
    }
  } else {
    lx = it.dst.x, ly = it.dst.y, hx = it.dst.x + it.dst.w, hy = it.dst.y + it.dst.h;
  }
  if (!(lx <= hx && ly <= hy)) return;  // NaN: nothing the renderer would draw
  const auto clampI = [](float v, float hi) { return static_cast<int>(std::clamp(v, 0.0f, hi)); };
  const int bx0 = clampI(std::floor(lx) - 1, float(canvasW)),
            by0 = clampI(std::floor(ly) - 1, float(canvasH));
  const int bx1 = clampI(std::ceil(hx) + 1, float(canvasW)),
            by1 = clampI(std::ceil(hy) + 1, float(canvasH));
  if (bx1 <= bx0 || by1 <= by0) return;  // off the canvas
  it.bounds = {bx0, by0, bx1 - bx0, by1 - by0};
  items.push_back(it);
}

void SdlVideo::Impl::draw(DrawItem& it) {
  switch (it.kind) {
    case DrawItem::Fill:
      // An opaque fill needs no blending, and blending every pixel is what costs.
      SDL_SetRenderDrawBlendMode(ren, it.c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(ren, it.c.r, it.c.g, it.c.b, it.c.a);
      SDL_RenderFillRectF(ren, &it.dst);
      SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
      return;
    case DrawItem::Copy:
      if (drawTinted(it)) return;
      SDL_SetTextureColorMod(it.tex, it.c.r, it.c.g, it.c.b);
      SDL_SetTextureAlphaMod(it.tex, it.c.a);
      SDL_RenderCopyF(ren, it.tex, &it.src, &it.dst);
      return;
    case DrawItem::Geometry: {
      if (it.tex) {
        SDL_SetTextureColorMod(it.tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(it.tex, 255);
      }
      static const int idx[6] = {0, 1, 2, 0, 2, 3};
      SDL_RenderGeometry(ren, it.tex, it.vs, 4, idx, 6);
      return;
    }
  }
}

bool SdlVideo::Impl::DrawItem::same(const DrawItem& o) const {
  if (kind != o.kind || texId != o.texId || c.r != o.c.r || c.g != o.c.g || c.b != o.c.b ||
      c.a != o.c.a)
    return false;
  if (kind == Geometry) return std::memcmp(vs, o.vs, sizeof vs) == 0;
  return std::memcmp(&dst, &o.dst, sizeof dst) == 0 && std::memcmp(&src, &o.src, sizeof src) == 0;
}

namespace {

// A fill on whole pixels covers exactly its rectangle, whatever the renderer rounds.
bool wholePixels(const SDL_FRect& f) {
  return f.x == std::floor(f.x) && f.y == std::floor(f.y) && f.w == std::floor(f.w) &&
         f.h == std::floor(f.h);
}

// An opaque fill over all of `r`: nothing drawn before it shows there.
bool hides(const SdlVideo::Impl::DrawItem& it, const SDL_Rect& r) {
  return it.kind == SdlVideo::Impl::DrawItem::Fill && it.c.a == 255 && wholePixels(it.dst) &&
         it.dst.x <= float(r.x) && it.dst.y <= float(r.y) &&
         it.dst.x + it.dst.w >= float(r.x + r.w) && it.dst.y + it.dst.h >= float(r.y + r.h);
}

}  // namespace

// Whether the element's rectangle lies wholly beyond the canvas, with a margin wider
// than addQuad's rounding: nothing it draws could reach a canvas pixel, so its sprite
// need not be loaded nor its text rasterised (the tutorial's later pages wait beside
// the canvas; their blocks were made in the first frame and never seen).
bool SdlVideo::Impl::offCanvas(const Affine2& m, const Rect& r) const {
  const Vec2 c[4] = {m.apply({r.x, r.y}), m.apply({r.x + r.w, r.y}), m.apply({r.x, r.y + r.h}),
                     m.apply({r.x + r.w, r.y + r.h})};
  float lx = c[0].x, hx = c[0].x, ly = c[0].y, hy = c[0].y;
  for (const Vec2& v : c) {
    lx = std::min(lx, v.x), hx = std::max(hx, v.x);
    ly = std::min(ly, v.y), hy = std::max(hy, v.y);
  }
  // y up here; the canvas's rows are the same span flipped.
  return hx < -2 || hy < -2 || lx > float(canvasW) + 2 || ly > float(canvasH) + 2;
}

void SdlVideo::Impl::findCover(UiObject& o) {
  if (!o.activeSelf() || o.destroyed()) return;
  for (const auto& comp : o.components()) {
    if (auto* img = dynamic_cast<const UiImage*>(comp.get())) {
      ++drawables;
      const SDL_Color c = toColour(img->color());
      const Rect r = o.rect().rect();
      if (!img->sprite().empty() || c.a != 255 || r.w <= 0 || r.h <= 0) continue;
      const std::size_t before = items.size();
      addQuad(img, o.rect().localToWorldMatrix(), r.x, r.y, r.x + r.w, r.y + r.h, nullptr, 0, 0, 0,
              1, 1, c);
      if (items.size() == before) continue;
      if (hides(items.back(), wholeCanvas())) coverAt = drawables;
      items.pop_back();
    } else if (dynamic_cast<const UiText*>(comp.get())) {
      ++drawables;
    }
  }
  for (const auto& child : o.children()) findCover(*child);
}

void SdlVideo::Impl::collectTree(UiObject& o) {
  if (!o.activeSelf() || o.destroyed()) return;
  const UiRect& rt = o.rect();
  const Rect r = rt.rect();
  Affine2 m;
  bool haveMatrix = false;
  for (const auto& comp : o.components()) {
    if (auto* img = dynamic_cast<const UiImage*>(comp.get())) {
      if (++drawables < coverAt) continue;
      const SDL_Color c = toColour(img->color());
      if (c.a == 0 || r.w <= 0 || r.h <= 0) continue;
      if (!haveMatrix) m = rt.localToWorldMatrix(), haveMatrix = true;
      if (offCanvas(m, r)) continue;
      SDL_Texture* tex = img->sprite().empty() ? nullptr : sprite(img->sprite());
      if (!img->sprite().empty() && !tex) continue;
      const std::size_t before = items.size();
      addQuad(img, m, r.x, r.y, r.x + r.w, r.y + r.h, tex, reinterpret_cast<long>(tex), 0, 0, 1, 1,
              c);
      if (items.size() > before && items.back().kind == DrawItem::Copy &&
          items.back().clipSensitive() && spriteCaches) {
        DrawItem& it = items.back();
        const int w = static_cast<int>(it.dst.w), h = static_cast<int>(it.dst.h);
        if (Scaled* sc = w > 0 && h > 0 && w <= kMaxTextureSide && h <= kMaxTextureSide
                             ? scaledSprite(tex, it.src, w, h)
                             : nullptr) {
          it.tex = sc->tex;
          it.texId = sc->id;
          it.src = {0, 0, w, h};
          it.dst.w = static_cast<float>(w);
          it.dst.h = static_cast<float>(h);
        }
      }
      if (items.size() > before && items.back().kind == DrawItem::Geometry && tex && spriteCaches &&
          !(c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255))
        useTurnedCache(items.back());
    } else if (auto* txt = dynamic_cast<const UiText*>(comp.get())) {
      if (++drawables < coverAt) continue;
      const SDL_Color c = toColour(txt->color());
      if (c.a == 0 || r.w < 1 || r.h <= 0 || txt->text().empty()) continue;
      if (!haveMatrix) m = rt.localToWorldMatrix(), haveMatrix = true;
      if (offCanvas(m, r)) continue;
      CachedText* ct = text(*txt, r.w, c);
      if (!ct || !ct->tex) continue;
      // The block carries the colour in its pixels; only alpha is a modulation.
      const SDL_Color mod{255, 255, 255, c.a};
      const float bh = static_cast<float>(ct->h);
      float top = r.y + r.h;  // block top, y up
      if (txt->alignV == AlignV::Middle) top = r.y + (r.h + bh) / 2;
      if (txt->alignV == AlignV::Bottom) top = r.y + bh;
      // Lines that do not fit are cut at the rectangle's edges.
      const float y1 = std::min(top, r.y + r.h), y0 = std::max(top - bh, r.y);
      if (y1 <= y0) continue;
      const float u1 = r.w / static_cast<float>(ct->w);
      addQuad(txt, m, r.x, y0, r.x + r.w, y1, ct->tex, ct->id, 0, (top - y1) / bh, u1,
              (top - y0) / bh, mod);
    }
  }
  for (const auto& child : o.children()) collectTree(*child);
}

void SdlVideo::Impl::collect(const std::vector<Scene*>& scenes) {
  filesAwaited = false;
  std::swap(turnedSeen, turnedSeenBefore);
  turnedSeen.clear();
  std::swap(scaledSeen, scaledSeenBefore);
  scaledSeen.clear();
  struct Root {
    int order;
    UiObject* obj;
  };
  std::vector<Root> roots;
  for (Scene* s : scenes)
    for (UiObject* r : s->roots()) {
      const Canvas* cv = r->get<Canvas>();
      roots.push_back({cv ? cv->sortingOrder : 0, r});
    }
  std::stable_sort(roots.begin(), roots.end(),
                   [](const Root& a, const Root& b) { return a.order < b.order; });
  items.clear();
  drawables = coverAt = 0;
  for (const Root& r : roots) findCover(*r.obj);
  drawables = 0;
  for (const Root& r : roots) collectTree(*r.obj);
}

namespace {

bool overlaps(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
}  // namespace

// The rectangles whose pixels differ from the last frame drawn: the old and new
// bounds of every item that appeared, went or changed. Empty when nothing did; the
// whole canvas when the order of the items that stayed changed.
std::vector<SDL_Rect> SdlVideo::Impl::changedAreas() {
  if (!haveFrame || fullRedraw) return {wholeCanvas()};
  std::unordered_map<const void*, std::size_t> old;
  old.reserve(drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) old.emplace(drawn[i].who, i);
  std::vector<bool> kept(drawn.size(), false);
  std::vector<SDL_Rect> out;
  std::size_t last = 0;
  bool first = true;
  for (const DrawItem& it : items) {
    auto f = old.find(it.who);
    if (f == old.end() || kept[f->second]) {
      out.push_back(it.bounds);
      continue;
    }
    const std::size_t j = f->second;
    kept[j] = true;
    if (!first && j < last) return {wholeCanvas()};  // reordered: every overlap may change
    first = false;
    last = j;
    if (!it.same(drawn[j])) {
      out.push_back(drawn[j].bounds);
      out.push_back(it.bounds);
    }
  }
  for (std::size_t j = 0; j < drawn.size(); ++j)
    if (!kept[j]) out.push_back(drawn[j].bounds);
  // A scaled copy or a triangle cut by the clip samples differently from one drawn
  // whole, so an area takes in every such item it touches. Near areas become one.
  const auto pixels = [](const SDL_Rect& r) { return PixelRect{r.x, r.y, r.w, r.h}; };
  std::vector<PixelRect> changed, sensitive;
  changed.reserve(out.size());
  for (const SDL_Rect& r : out) changed.push_back(pixels(r));
  for (const DrawItem& it : items)
    if (it.clipSensitive()) sensitive.push_back(pixels(it.bounds));
  out.clear();
  for (const PixelRect& r : mergeChangedAreas(std::move(changed), sensitive, pixels(wholeCanvas())))
    out.push_back({r.x, r.y, r.w, r.h});
  return out;
}

// Draws the items over `r` only: the last opaque fill covering all of it replaces the
// clear and whatever lies under it.
void SdlVideo::Impl::redraw(const SDL_Rect& r, bool whole) {
  SDL_RenderSetClipRect(ren, whole ? nullptr : &r);
  clipNow = whole ? wholeCanvas() : r;
  std::size_t from = 0;
  bool cleared = false;
  for (std::size_t i = items.size(); i-- > 0;) {
    if (hides(items[i], r)) {
      from = i;
      cleared = true;
      break;
    }
  }
  if (!cleared) {
    SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(ren, clear.r, clear.g, clear.b, 255);
    SDL_RenderFillRect(ren, &r);
    SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
  }
  for (std::size_t i = from; i < items.size(); ++i)
    if (whole || overlaps(items[i].bounds, r)) draw(items[i]);
  SDL_RenderSetClipRect(ren, nullptr);
}

}  // namespace uc
