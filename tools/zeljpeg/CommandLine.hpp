// Command-line parsing for zeljpeg: options with and without values, positional arguments, and
// the checks that turn a malformed value into a usage error.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ZeljpegTool {

// A malformed command line: reported with the usage text and exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  const char* name;  // with the leading "--"
  bool takesValue;
};

struct ParsedArgs {
  std::vector<std::pair<std::string, std::string>> options;  // in command-line order
  std::vector<std::string> positional;
  bool help = false;
};

// Splits `args` (after the sub-command) by `specs`. "--name VALUE" and "--name=VALUE" are both
// accepted; "--" ends the options; "-" on its own is a positional argument (standard input/output).
ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

// The whole of `text` as a decimal integer in [min, max], else a UsageError naming `option`.
long long ParseInteger(const std::string& option, const std::string& text, long long min, long long max);

// `text` as one of `choices`; returns its index, else a UsageError listing them.
std::size_t ParseChoice(const std::string& option, const std::string& text, const std::vector<std::string>& choices);

// Exactly `count` positional arguments, else a UsageError.
void ExpectPositional(const ParsedArgs& parsed, std::size_t count, const char* names);

// The usage text printed by --help and after a usage error.
const char* UsageText();

}  // namespace ZeljpegTool
