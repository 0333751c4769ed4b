// A font's own tables, read without a rasteriser: which characters it has, their
// advances, the ligatures it always makes and the pairs its kerning moves (the
// features the native shaper applies by default), and the face's vertical metrics, rounded as
// the native text path rounds them (hinted advances are whole pixels, kerning is
// added in 64ths, heights are ceilings of the scaled metrics).
// The browser build measures and breaks lines with these and lets the page draw the
// glyphs, so its lines break where the native game's do. Plain C++, tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uc {

class FontTables {
 public:
  // Reads an OpenType (CFF or TrueType outlines) file or one face of a collection.
  // On failure returns false and says why in `error`; the object stays empty.
  bool read(const unsigned char* data, std::size_t size, int faceIndex, std::string& error);

  bool hasGlyph(char32_t cp) const { return glyphOf(cp) != 0; }
  // Whole pixels at a font size of `px` pixels per em.
  int advance(char32_t cp, int px) const;
  // The pen's end after the run, kerned, in whole pixels (rounded down).
  int width(std::string_view utf8, int px) const;
  int ascent(int px) const;
  int height(int px) const;    // ascent to descent
  int lineSkip(int px) const;  // baseline to baseline

 private:
  std::uint16_t glyphOf(char32_t cp) const;
  std::uint16_t advanceUnits(std::uint16_t glyph) const;
  // The glyphs of a run after its default ligatures ("——", "fi").
  std::vector<std::uint16_t> shape(std::string_view utf8) const;
  void readLigatures(const unsigned char* data, std::size_t at, std::size_t len);
  void readKerning(const unsigned char* data, std::size_t at, std::size_t len);
  // What the kerning does to the pair (a, b): font units added to each advance.
  // False when no subtable has the pair; `both` when it moves b too, which then
  // starts no pair of its own.
  bool kern(std::uint16_t a, std::uint16_t b, int& first, int& second, bool& both) const;

  int unitsPerEm_ = 0;
  int ascender_ = 0, descender_ = 0, lineHeight_ = 0;  // font units
  std::vector<std::uint16_t> advances_;                // per glyph, font units
  // The Unicode map as ranges of code points. A full-range map's glyphs run on from
  // `glyph` (delta -1); the basic plane's are the code point plus `delta` modulo 65536,
  // or, `fromList`, listed in glyphs_ from index `glyph` (then plus `delta`).
  struct Range {
    char32_t first, last;
    std::uint32_t glyph;
    std::int32_t delta;
    bool fromList;
  };
  std::vector<Range> ranges_;
  std::vector<std::uint16_t> glyphs_;
  // The kerning lookups' pair subtables, in order, with the glyph sets spread out per
  // glyph: the cut fonts hold a few thousand glyphs.
  struct PairTable {
    int format = 0;
    std::vector<std::int32_t> coverage;  // per glyph: its coverage index, or -1
    bool both = false;                   // the second value record moves the advance
    // Format 1: per coverage index, the second glyphs and their values, sorted.
    struct Pair {
      std::uint16_t second;
      std::int16_t first, next;
    };
    std::vector<std::vector<Pair>> sets;
    // Format 2: the glyphs' classes and a class-by-class matrix.
    std::vector<std::uint16_t> class1, class2;
    std::size_t classes1 = 0, classes2 = 0;
    std::vector<std::pair<std::int16_t, std::int16_t>> matrix;
  };
  std::vector<PairTable> kerning_;
  struct LigatureTable {
    std::vector<std::int32_t> coverage;  // per glyph: its ligature set, or -1
    struct Ligature {
      std::vector<std::uint16_t> rest;  // the components after the first
      std::uint16_t glyph;
    };
    std::vector<std::vector<Ligature>> sets;
  };
  std::vector<LigatureTable> ligatures_;
};

}  // namespace uc
