// Line layout for Chinese texts: plain functions, no SDL, so they are tested on
// their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace uc {

// Decodes the UTF-8 code point at byte `i` and moves `i` past it; a stray byte
// counts as one code point of its own value.
char32_t nextCodePoint(std::string_view s, std::size_t& i);

// Width of a run of text in pixels.
using MeasureFn = std::function<float(std::string_view)>;

// Breaks UTF-8 text into lines no wider than maxWidth: between CJK characters, at
// spaces between Latin words, and at every "\n". Closing punctuation ("，。？）》" and
// the like) stays with the character before it, opening punctuation with the one
// after. A word wider than a line is cut between characters. A wrapped paragraph never
// ends on one character alone (punctuation aside): the last piece of the line before
// moves down beside it, when it fits.
std::vector<std::string> wrapText(std::string_view text, float maxWidth, const MeasureFn& measure);

}  // namespace uc
