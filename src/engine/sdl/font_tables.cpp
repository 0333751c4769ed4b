#include "engine/sdl/font_tables.h"

#include <algorithm>

#include "engine/sdl/text_layout.h"

namespace uc {

namespace {

// Big-endian reads, each checked against the end of the file.
struct Bytes {
  const unsigned char* p;
  std::size_t n;
  bool has(std::size_t at, std::size_t len) const { return at <= n && len <= n - at; }
  std::uint32_t u16(std::size_t at) const { return (std::uint32_t(p[at]) << 8) | p[at + 1]; }
  std::uint32_t u32(std::size_t at) const { return (u16(at) << 16) | u16(at + 2); }
  std::int32_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
};

// The scaler's fixed-point steps (16.16 scale, 26.6 pixels), so that the values are
// those of the native text path to the unit.
std::int64_t divFix(std::int64_t a, std::int64_t b) {
  const bool neg = (a < 0) != (b < 0);
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  const std::int64_t q = b > 0 ? ((a << 16) + (b >> 1)) / b : 0x7FFFFFFF;
  return neg ? -q : q;
}
std::int64_t mulFix(std::int64_t a, std::int64_t b) {
  const bool neg = (a < 0) != (b < 0);
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  const std::int64_t c = (a * b + 0x8000) >> 16;
  return neg ? -c : c;
}
int ceil26(std::int64_t v) { return static_cast<int>(((v + 63) & -64) / 64); }

int bits(std::uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// A value record's size and its advance (the other fields move no pen).
std::size_t valueSize(std::uint32_t format) {
  return 2 * static_cast<std::size_t>(bits(format & 0xFF));
}
std::int16_t valueAdvance(const Bytes& b, std::size_t at, std::uint32_t format) {
  if (!(format & 4)) return 0;
  return static_cast<std::int16_t>(b.s16(at + 2 * static_cast<std::size_t>(bits(format & 3))));
}

// A coverage or class table spread out per glyph (`none` for glyphs it leaves out).
// False when it runs past the file.
bool spread(const Bytes& b, std::size_t at, bool coverage, std::vector<std::int32_t>& out,
            std::int32_t none) {
  out.assign(out.size(), none);
  if (!b.has(at, 4)) return false;
  const std::uint32_t format = b.u16(at);
  const auto put = [&](std::uint32_t g, std::int32_t v) {
    if (g < out.size()) out[g] = v;
  };
  if (coverage ? format == 1 : format == 2) {
    const std::size_t n = b.u16(at + 2);
    if (coverage) {
      if (!b.has(at + 4, n * 2)) return false;
      for (std::size_t i = 0; i < n; ++i) put(b.u16(at + 4 + 2 * i), static_cast<std::int32_t>(i));
      return true;
    }
    if (!b.has(at + 4, n * 6)) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t r = at + 4 + 6 * i;
      for (std::uint32_t g = b.u16(r); g <= b.u16(r + 2) && g < out.size(); ++g)
        put(g, static_cast<std::int32_t>(b.u16(r + 4)));
    }
    return true;
  }
  if (coverage && format == 2) {
    const std::size_t n = b.u16(at + 2);
    if (!b.has(at + 4, n * 6)) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t r = at + 4 + 6 * i;
      const std::uint32_t first = b.u16(r), last = b.u16(r + 2), index = b.u16(r + 4);
      for (std::uint32_t g = first; g <= last && g < out.size(); ++g)
        put(g, static_cast<std::int32_t>(index + (g - first)));
    }
    return true;
  }
  if (!coverage && format == 1) {
    if (!b.has(at, 6)) return false;
    const std::uint32_t first = b.u16(at + 2);
    const std::size_t n = b.u16(at + 4);
    if (!b.has(at + 6, n * 2)) return false;
    for (std::size_t i = 0; i < n; ++i)
      put(first + static_cast<std::uint32_t>(i), static_cast<std::int32_t>(b.u16(at + 6 + 2 * i)));
    return true;
  }
  return false;
}

}  // namespace

bool FontTables::read(const unsigned char* data, std::size_t size, int faceIndex,
                      std::string& error) {
  *this = FontTables{};
  const Bytes b{data, size};
  const auto fail = [&](const char* why) {
    *this = FontTables{};
    error = why;
    return false;
  };
  if (!data || !b.has(0, 12)) return fail("is not a font file (too short)");
  std::size_t dir = 0;
  if (b.u32(0) == 0x74746366) {  // 'ttcf'
    if (faceIndex < 0 || !b.has(8, 4) || b.u32(8) <= static_cast<std::uint32_t>(faceIndex) ||
        !b.has(12 + 4 * static_cast<std::size_t>(faceIndex), 4))
      return fail("has no face of that index");
    dir = b.u32(12 + 4 * static_cast<std::size_t>(faceIndex));
  } else if (faceIndex != 0) {
    return fail("has no face of that index");
  }
  if (!b.has(dir, 12)) return fail("is damaged (table directory)");
  const std::uint32_t tag0 = b.u32(dir);
  if (tag0 != 0x4F54544F && tag0 != 0x00010000 && tag0 != 0x74727565)  // 'OTTO', 1.0, 'true'
    return fail("is not an OpenType font");
  const std::size_t count = b.u16(dir + 4);
  if (!b.has(dir + 12, count * 16)) return fail("is damaged (table directory)");
  struct Table {
    std::size_t at = 0, len = 0;
    bool found = false;
  };
  const auto table = [&](const char(&tag)[5]) {
    const std::uint32_t want = (std::uint32_t(std::uint8_t(tag[0])) << 24) |
                               (std::uint32_t(std::uint8_t(tag[1])) << 16) |
                               (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint8_t(tag[3]);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t e = dir + 12 + i * 16;
      if (b.u32(e) != want) continue;
      Table t{b.u32(e + 8), b.u32(e + 12), true};
      if (!b.has(t.at, t.len)) return Table{};
      return t;
    }
    return Table{};
  };
  const Table head = table("head"), hhea = table("hhea"), hmtx = table("hmtx"),
              cmap = table("cmap"), maxp = table("maxp"), os2 = table("OS/2");
  if (!head.found || head.len < 54) return fail("lacks its head table");
  if (!hhea.found || hhea.len < 36) return fail("lacks its hhea table");
  if (!maxp.found || maxp.len < 6) return fail("lacks its maxp table");
  if (!hmtx.found) return fail("lacks its hmtx table");
  if (!cmap.found || cmap.len < 4) return fail("lacks its cmap table");
  unitsPerEm_ = static_cast<int>(b.u16(head.at + 18));
  if (unitsPerEm_ < 16 || unitsPerEm_ > 16384) return fail("has a bad head table (units per em)");

  // Vertical metrics as the scaler takes them: the typographic ones when the font asks
  // for them, else hhea's, else the typographic or Windows ones.
  const bool haveOs2 = os2.found && os2.len >= 78;
  const auto typo = [&] {
    ascender_ = b.s16(os2.at + 68);
    descender_ = b.s16(os2.at + 70);
    lineHeight_ = ascender_ - descender_ + b.s16(os2.at + 72);
  };
  if (haveOs2 && (b.u16(os2.at + 62) & 128)) {
    typo();
  } else {
    ascender_ = b.s16(hhea.at + 4);
    descender_ = b.s16(hhea.at + 6);
    lineHeight_ = ascender_ - descender_ + b.s16(hhea.at + 8);
    if (!ascender_ && !descender_ && haveOs2) {
      if (b.s16(os2.at + 68) || b.s16(os2.at + 70)) {
        typo();
      } else {
        ascender_ = static_cast<int>(b.u16(os2.at + 74));
        descender_ = -static_cast<int>(b.u16(os2.at + 76));
        lineHeight_ = ascender_ - descender_;
      }
    }
  }

  const std::size_t glyphs = b.u16(maxp.at + 4);
  const std::size_t metrics = b.u16(hhea.at + 34);
  if (metrics == 0 || metrics > glyphs || hmtx.len < metrics * 4)
    return fail("has a bad hmtx table");
  advances_.resize(glyphs);
  for (std::size_t g = 0; g < glyphs; ++g)
    advances_[g] = static_cast<std::uint16_t>(b.u16(hmtx.at + 4 * std::min(g, metrics - 1)));

  // The Unicode map: a full-range one (format 12) first, else the basic plane's (4).
  std::size_t best = 0;
  int bestRank = 0;
  const std::size_t maps = b.u16(cmap.at + 2);
  if (!b.has(cmap.at + 4, maps * 8) || cmap.len < 4 + maps * 8) return fail("has a bad cmap table");
  for (std::size_t i = 0; i < maps; ++i) {
    const std::size_t e = cmap.at + 4 + i * 8;
    const std::uint32_t platform = b.u16(e), encoding = b.u16(e + 2);
    const std::size_t at = cmap.at + b.u32(e + 4);
    if (!b.has(at, 2)) continue;
    const std::uint32_t format = b.u16(at);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    const int rank = !unicode ? 0 : format == 12 ? 2 : format == 4 ? 1 : 0;
    if (rank > bestRank) bestRank = rank, best = at;
  }
  if (bestRank == 2) {
    if (!b.has(best, 16)) return fail("has a bad cmap table");
    const std::size_t groups = b.u32(best + 12);
    if (!b.has(best + 16, groups * 12)) return fail("has a bad cmap table");
    for (std::size_t i = 0; i < groups; ++i) {
      const std::size_t g = best + 16 + i * 12;
      const char32_t first = b.u32(g), last = b.u32(g + 4);
      if (last < first) return fail("has a bad cmap table");
      ranges_.push_back({first, last, b.u32(g + 8), -1, false});
    }
  } else if (bestRank == 1) {
    if (!b.has(best, 14)) return fail("has a bad cmap table");
    const std::size_t len = b.u16(best + 2);
    const std::size_t segs = b.u16(best + 6) / 2;
    if (!b.has(best, len) || len < 16 + segs * 8) return fail("has a bad cmap table");
    const std::size_t ends = best + 14, starts = ends + segs * 2 + 2, deltas = starts + segs * 2,
                      offsets = deltas + segs * 2;
    for (std::size_t s = 0; s < segs; ++s) {
      const char32_t first = b.u16(starts + 2 * s), last = b.u16(ends + 2 * s);
      if (last < first || first == 0xFFFF) continue;
      const std::int32_t delta = static_cast<std::int32_t>(b.u16(deltas + 2 * s));
      const std::size_t off = b.u16(offsets + 2 * s);
      if (off == 0) {
        ranges_.push_back({first, last, 0, delta, false});
        continue;
      }
      // Glyph ids listed in the array the offset points into, one per code point.
      const std::size_t at = offsets + 2 * s + off;
      const std::size_t n = last - first + 1;
      if (!b.has(at, n * 2) || at + n * 2 > best + len) return fail("has a bad cmap table");
      const auto index = static_cast<std::uint32_t>(glyphs_.size());
      for (std::size_t k = 0; k < n; ++k)
        glyphs_.push_back(static_cast<std::uint16_t>(b.u16(at + 2 * k)));
      ranges_.push_back({first, last, index, delta, true});
    }
  } else {
    return fail("has no Unicode character map");
  }
  std::sort(ranges_.begin(), ranges_.end(),
            [](const Range& x, const Range& y) { return x.first < y.first; });
  // Kerning is optional: a font without it, or with tables this reader does not take,
  // is measured unkerned.
  if (const Table gsub = table("GSUB"); gsub.found) readLigatures(data, gsub.at, gsub.len);
  if (const Table gpos = table("GPOS"); gpos.found) readKerning(data, gpos.at, gpos.len);
  return true;
}

namespace {

// The lookups of a layout table's features `tags` (in the order of the lookup list) for
// the default script's default language, as the native shaper picks them for text of
// no stated script; a feature the default language lacks is taken from the list.
// Each lookup's subtables, an extension's resolved to the real one.
std::vector<std::size_t> featureSubtables(const Bytes& b, std::initializer_list<std::uint32_t> tags,
                                          std::uint32_t type, std::uint32_t extension) {
  std::vector<std::size_t> out;
  if (!b.has(0, 10) || b.u16(0) != 1) return out;
  const std::size_t scripts = b.u16(4), features = b.u16(6), lookups = b.u16(8);
  if (!b.has(features, 2) || !b.has(lookups, 2)) return out;
  const std::size_t featureCount = b.u16(features);
  if (!b.has(features + 2, featureCount * 6)) return out;
  std::vector<std::size_t> chosen;
  for (std::uint32_t tag : tags) {
    const auto is = [&](std::size_t i) {
      return i < featureCount && b.u32(features + 2 + 6 * i) == tag;
    };
    std::size_t found = featureCount;
    const std::size_t n = b.has(scripts, 2) ? b.u16(scripts) : 0;
    for (std::size_t i = 0; i < n && b.has(scripts + 2 + 6 * i, 6); ++i) {
      if (b.u32(scripts + 2 + 6 * i) != 0x44464C54) continue;  // 'DFLT'
      const std::size_t script = scripts + b.u16(scripts + 2 + 6 * i + 4);
      if (!b.has(script, 2) || !b.u16(script)) break;
      const std::size_t lang = script + b.u16(script);
      if (!b.has(lang, 6)) break;
      const std::size_t n2 = b.u16(lang + 4);
      for (std::size_t k = 0; k < n2 && b.has(lang + 6 + 2 * k, 2) && found == featureCount; ++k)
        if (is(b.u16(lang + 6 + 2 * k))) found = b.u16(lang + 6 + 2 * k);
    }
    for (std::size_t i = 0; i < featureCount && found == featureCount; ++i)
      if (is(i)) found = i;
    if (found == featureCount) continue;
    const std::size_t feature = features + b.u16(features + 2 + 6 * found + 4);
    if (!b.has(feature, 4)) continue;
    const std::size_t indices = b.u16(feature + 2);
    if (!b.has(feature + 4, indices * 2)) continue;
    for (std::size_t k = 0; k < indices; ++k) chosen.push_back(b.u16(feature + 4 + 2 * k));
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  const std::size_t lookupCount = b.u16(lookups);
  for (std::size_t index : chosen) {
    if (index >= lookupCount || !b.has(lookups + 2 + 2 * index, 2)) continue;
    const std::size_t lookup = lookups + b.u16(lookups + 2 + 2 * index);
    if (!b.has(lookup, 6)) continue;
    const std::uint32_t kind = b.u16(lookup);
    const std::size_t subtables = b.u16(lookup + 4);
    if (!b.has(lookup + 6, subtables * 2)) continue;
    for (std::size_t si = 0; si < subtables; ++si) {
      std::size_t sub = lookup + b.u16(lookup + 6 + 2 * si);
      if (kind == extension) {
        if (!b.has(sub, 8) || b.u16(sub + 2) != type) continue;
        sub += b.u32(sub + 4);
      } else if (kind != type) {
        continue;
      }
      out.push_back(sub);
    }
  }
  return out;
}

}  // namespace

void FontTables::readLigatures(const unsigned char* data, std::size_t at, std::size_t len) {
  const Bytes b{data + at, len};
  for (std::size_t sub : featureSubtables(b, {0x63636D70, 0x6C696761}, 4, 7)) {  // ccmp, liga
    if (!b.has(sub, 6) || b.u16(sub) != 1) continue;
    LigatureTable t;
    t.coverage.resize(advances_.size());
    if (!spread(b, sub + b.u16(sub + 2), true, t.coverage, -1)) continue;
    const std::size_t sets = b.u16(sub + 4);
    bool ok = b.has(sub + 6, sets * 2);
    for (std::size_t k = 0; ok && k < sets; ++k) {
      const std::size_t set = sub + b.u16(sub + 6 + 2 * k);
      const std::size_t n = b.has(set, 2) ? b.u16(set) : 0;
      ok = b.has(set + 2, n * 2);
      std::vector<LigatureTable::Ligature> ligs;
      for (std::size_t l = 0; ok && l < n; ++l) {
        const std::size_t lig = set + b.u16(set + 2 + 2 * l);
        ok = b.has(lig, 4) && b.u16(lig + 2) >= 1 && b.has(lig + 4, (b.u16(lig + 2) - 1) * 2);
        if (!ok) break;
        LigatureTable::Ligature one{{}, static_cast<std::uint16_t>(b.u16(lig))};
        for (std::size_t c = 1; c < b.u16(lig + 2); ++c)
          one.rest.push_back(static_cast<std::uint16_t>(b.u16(lig + 4 + 2 * (c - 1))));
        ligs.push_back(std::move(one));
      }
      t.sets.push_back(std::move(ligs));
    }
    if (ok) ligatures_.push_back(std::move(t));
  }
}

void FontTables::readKerning(const unsigned char* data, std::size_t at, std::size_t len) {
  const Bytes b{data + at, len};
  const std::size_t glyphs = advances_.size();
  for (std::size_t sub : featureSubtables(b, {0x6B65726E}, 2, 9)) {  // kern
    if (!b.has(sub, 10)) continue;
    PairTable t;
    t.format = static_cast<int>(b.u16(sub));
    const std::uint32_t vf1 = b.u16(sub + 4), vf2 = b.u16(sub + 6);
    const std::size_t size1 = valueSize(vf1), size2 = valueSize(vf2);
    t.both = vf2 != 0;
    t.coverage.resize(glyphs);
    if (!spread(b, sub + b.u16(sub + 2), true, t.coverage, -1)) continue;
    if (t.format == 1) {
      const std::size_t sets = b.u16(sub + 8);
      if (!b.has(sub + 10, sets * 2)) continue;
      bool ok = true;
      for (std::size_t k = 0; k < sets && ok; ++k) {
        const std::size_t set = sub + b.u16(sub + 10 + 2 * k);
        const std::size_t n = b.has(set, 2) ? b.u16(set) : 0;
        const std::size_t rec = 2 + size1 + size2;
        ok = b.has(set + 2, n * rec);
        std::vector<PairTable::Pair> pairs;
        for (std::size_t p = 0; ok && p < n; ++p) {
          const std::size_t r = set + 2 + p * rec;
          pairs.push_back({static_cast<std::uint16_t>(b.u16(r)), valueAdvance(b, r + 2, vf1),
                           valueAdvance(b, r + 2 + size1, vf2)});
        }
        std::sort(pairs.begin(), pairs.end(),
                  [](const auto& x, const auto& y) { return x.second < y.second; });
        t.sets.push_back(std::move(pairs));
      }
      if (!ok) continue;
    } else if (t.format == 2) {
      if (!b.has(sub, 16)) continue;
      std::vector<std::int32_t> c1(glyphs), c2(glyphs);
      if (!spread(b, sub + b.u16(sub + 8), false, c1, 0) ||
          !spread(b, sub + b.u16(sub + 10), false, c2, 0))
        continue;
      t.class1.assign(c1.begin(), c1.end());
      t.class2.assign(c2.begin(), c2.end());
      t.classes1 = b.u16(sub + 12);
      t.classes2 = b.u16(sub + 14);
      const std::size_t rec = size1 + size2;
      if (!b.has(sub + 16, t.classes1 * t.classes2 * rec)) continue;
      for (std::size_t k = 0; k < t.classes1 * t.classes2; ++k) {
        const std::size_t r = sub + 16 + k * rec;
        t.matrix.emplace_back(valueAdvance(b, r, vf1), valueAdvance(b, r + size1, vf2));
      }
    } else {
      continue;
    }
    kerning_.push_back(std::move(t));
  }
}

bool FontTables::kern(std::uint16_t a, std::uint16_t b, int& first, int& second, bool& both) const {
  for (const PairTable& t : kerning_) {
    const std::int32_t c = a < t.coverage.size() ? t.coverage[a] : -1;
    if (c < 0) continue;
    if (t.format == 1) {
      if (static_cast<std::size_t>(c) >= t.sets.size()) continue;
      const auto& set = t.sets[static_cast<std::size_t>(c)];
      auto it =
          std::lower_bound(set.begin(), set.end(), b,
                           [](const PairTable::Pair& p, std::uint16_t g) { return p.second < g; });
      if (it == set.end() || it->second != b) continue;
      first = it->first, second = it->next, both = t.both;
      return true;
    }
    const std::size_t k1 = t.class1[a], k2 = b < t.class2.size() ? t.class2[b] : 0;
    if (k1 >= t.classes1 || k2 >= t.classes2) continue;
    first = t.matrix[k1 * t.classes2 + k2].first;
    second = t.matrix[k1 * t.classes2 + k2].second;
    both = t.both;
    return true;
  }
  return false;
}

std::uint16_t FontTables::glyphOf(char32_t cp) const {
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), cp,
                             [](char32_t c, const Range& r) { return c < r.first; });
  if (it == ranges_.begin()) return 0;
  const Range& r = *--it;
  if (cp > r.last) return 0;
  std::uint32_t g;
  if (r.fromList) {
    g = glyphs_[r.glyph + (cp - r.first)];
    if (g != 0) g = (g + static_cast<std::uint32_t>(r.delta)) & 0xFFFF;
  } else if (r.delta >= 0) {
    g = (cp + static_cast<std::uint32_t>(r.delta)) & 0xFFFF;
  } else {
    g = r.glyph + (cp - r.first);
  }
  return g < advances_.size() ? static_cast<std::uint16_t>(g) : 0;
}

std::uint16_t FontTables::advanceUnits(std::uint16_t glyph) const {
  return glyph < advances_.size() ? advances_[glyph] : 0;
}

int FontTables::advance(char32_t cp, int px) const {
  if (!unitsPerEm_) return 0;
  const std::int64_t scaled =
      mulFix(advanceUnits(glyphOf(cp)), divFix(std::int64_t(px) * 64, unitsPerEm_));
  return static_cast<int>(((scaled + 32) & -64) / 64);  // hinted: whole pixels
}

std::vector<std::uint16_t> FontTables::shape(std::string_view utf8) const {
  std::vector<std::uint16_t> glyphs;
  for (std::size_t i = 0; i < utf8.size();) glyphs.push_back(glyphOf(nextCodePoint(utf8, i)));
  for (const LigatureTable& t : ligatures_) {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const std::int32_t c = glyphs[i] < t.coverage.size() ? t.coverage[glyphs[i]] : -1;
      const LigatureTable::Ligature* made = nullptr;
      if (c >= 0 && static_cast<std::size_t>(c) < t.sets.size())
        for (const auto& lig : t.sets[static_cast<std::size_t>(c)])
          if (i + lig.rest.size() < glyphs.size() &&
              std::equal(lig.rest.begin(), lig.rest.end(),
                         glyphs.begin() + static_cast<std::ptrdiff_t>(i) + 1)) {
            made = &lig;
            break;
          }
      out.push_back(made ? made->glyph : glyphs[i]);
      if (made) i += made->rest.size();
    }
    glyphs = std::move(out);
  }
  return glyphs;
}

int FontTables::width(std::string_view utf8, int px) const {
  if (!unitsPerEm_) return 0;
  // In 64ths of a pixel: whole-pixel advances, kerning scaled as the shaper scales it.
  const std::int64_t scale = divFix(std::int64_t(px) * 64, unitsPerEm_);
  const std::int64_t shaperScale = (scale * unitsPerEm_ + 32768) >> 16;
  const std::int64_t mult = (shaperScale << 16) / unitsPerEm_;
  const auto kerned = [&](int v) { return (std::int64_t(v) * mult + 32768) >> 16; };
  const std::vector<std::uint16_t> glyphs = shape(utf8);
  const auto adv = [&](std::uint16_t g) { return ((mulFix(advanceUnits(g), scale) + 32) & -64); };
  std::int64_t x = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    x += adv(glyphs[i]);
    int first = 0, second = 0;
    bool both = false;
    if (i + 1 < glyphs.size() && kern(glyphs[i], glyphs[i + 1], first, second, both)) {
      x += kerned(first);
      if (both) x += adv(glyphs[++i]) + kerned(second);
    }
  }
  return static_cast<int>(x >> 6);
}

int FontTables::ascent(int px) const {
  return unitsPerEm_ ? ceil26(mulFix(ascender_, divFix(std::int64_t(px) * 64, unitsPerEm_))) : 0;
}

int FontTables::height(int px) const {
  return unitsPerEm_
             ? ceil26(mulFix(ascender_ - descender_, divFix(std::int64_t(px) * 64, unitsPerEm_)))
             : 0;
}

int FontTables::lineSkip(int px) const {
  return unitsPerEm_ ? ceil26(mulFix(lineHeight_, divFix(std::int64_t(px) * 64, unitsPerEm_))) : 0;
}

}  // namespace uc
