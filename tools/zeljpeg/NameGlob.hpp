// The name patterns of `zeljpeg list --where-name`, matched in the program so that a catalogue on
// any engine selects the same records.
#pragma once

#include <string_view>

namespace ZeljpegTool {

// Whether `text` matches `pattern` as SQLite's GLOB operator has it: case-sensitive, `*` any run of
// characters, `?` one character, `[...]` one of a set (`[^...]` none of it, `a-z` a range, a `]`
// first in the set is one of its members; an unclosed `[` matches nothing). Every other character,
// `%`, `_` and `\` too, stands for itself. Characters are UTF-8 code points.
bool NameGlobMatches(std::string_view pattern, std::string_view text);

}  // namespace ZeljpegTool
