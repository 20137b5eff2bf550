#include "NameGlob.hpp"

#include <cstddef>

namespace ZeljpegTool {

namespace {

// The code point at `at` (a lone continuation or malformed byte stands for itself), and `at` moved
// past it. Pattern and name are read alike, so a literal byte always matches itself.
char32_t NextCodePoint(std::string_view s, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(s[at++]);
  if (lead < 0xC0) return lead;
  char32_t c = lead < 0xE0 ? lead & 0x1F : lead < 0xF0 ? lead & 0x0F : lead & 0x07;
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
    c = (c << 6) | (static_cast<unsigned char>(s[at++]) & 0x3F);
  return c;
}

// Whether `c` is in the set that starts after the `[` at `at`; `at` moves past its `]`. False, with
// `at` at the end, for a set that is never closed.
bool InSet(std::string_view pattern, std::size_t& at, char32_t c, bool& closed) {
  bool invert = false, seen = false;
  closed = false;
  if (at < pattern.size() && pattern[at] == '^') {
    invert = true;
    ++at;
  }
  if (at < pattern.size() && pattern[at] == ']') {
    seen = c == U']';
    ++at;
  }
  char32_t prior = 0;
  while (at < pattern.size()) {
    const char32_t member = NextCodePoint(pattern, at);
    if (member == U']') {
      closed = true;
      return seen != invert;
    }
    if (member == U'-' && prior != 0 && at < pattern.size() && pattern[at] != ']') {
      const char32_t last = NextCodePoint(pattern, at);
      if (c >= prior && c <= last) seen = true;
      prior = 0;
    } else {
      if (c == member) seen = true;
      prior = member;
    }
  }
  return false;
}

}  // namespace

bool NameGlobMatches(std::string_view pattern, std::string_view text) {
  // Every element but `*` matches exactly one character, so the last `*` is the only point to go
  // back to: a miss lets it take one more character of the text.
  std::size_t p = 0, t = 0;
  std::size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      if (pattern[p] == '*') {
        starP = ++p;
        starT = t;
        continue;
      }
      std::size_t nextP = p, nextT = t;
      const char32_t c = NextCodePoint(text, nextT);
      const char32_t element = NextCodePoint(pattern, nextP);
      bool matched = false;
      if (element == U'?') {
        matched = true;
      } else if (element == U'[') {
        bool closed = false;
        matched = InSet(pattern, nextP, c, closed);
        if (!closed) return false;
      } else {
        matched = element == c;
      }
      if (matched) {
        p = nextP;
        t = nextT;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    NextCodePoint(text, starT);
    t = starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace ZeljpegTool
