// The reference tools' habits on this program's command line: cjpeg and djpeg take their options
// with one dash and as any unique abbreviation (-quality 90, -q 90, -outfile F, -gray). Each such
// word becomes this program's long option before the line is parsed.
#include <map>
#include <string>
#include <vector>

#include "CommandLine.hpp"

namespace ZeljpegTool {

namespace {

// The reference tools' names where this program spells the option otherwise.
const std::map<std::string, std::string>& ReferenceNames() {
  static const std::map<std::string, std::string> names = {
      {"maxscans", "max-scans"}, {"maxmemory", "max-memory"}, {"greyscale", "grayscale"}, {"colours", "colors"}};
  return names;
}

// The options that this program shares with the reference tools: an abbreviation that could also
// mean one of this program's own (-q: --quality or --quiet) means the reference tool's, as there.
bool SharedWithReferenceTools(const std::string& name) {
  static const char* const shared[] = {"quality", "grayscale", "optimize", "progressive", "restart", "smooth",
                                       "dct",     "outfile",   "scale",    "colors",      "onepass", "dither",
                                       "nosmooth", "max-scans", "max-memory", "strict",   "pnm",     "ppm"};
  for (const char* s : shared)
    if (name == s) return true;
  return false;
}

bool IsSingleDashWord(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' &&
         ((arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z'));
}

// The long option of `command` that the single-dash word `word` (without its dash) names: the same
// name, the reference tool's name for it, or the one option that it abbreviates.
std::string LongOption(const CLI::App& command, const std::string& word) {
  const auto reference = ReferenceNames().find(word);
  const std::string name = reference == ReferenceNames().end() ? word : reference->second;
  std::vector<std::string> candidates;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& long_name : option->get_lnames()) {
      if (long_name == name) return "--" + long_name;
      if (long_name.rfind(name, 0) == 0) candidates.push_back("--" + long_name);
    }
  }
  if (candidates.size() == 1) return candidates.front();
  std::vector<std::string> shared;
  for (const std::string& c : candidates)
    if (SharedWithReferenceTools(c.substr(2))) shared.push_back(c);
  if (shared.size() == 1) return shared.front();
  if (candidates.empty()) throw UsageError("unknown option -" + word);
  std::string list;
  for (std::size_t i = 0; i < candidates.size(); ++i) list += (i ? (i + 1 == candidates.size() ? " or " : ", ") : "") + candidates[i];
  throw UsageError("-" + word + " is ambiguous: it may be " + list);
}

}  // namespace

std::vector<std::string> WithLongOptions(const CLI::App& command, int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  bool valueNext = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string& arg = args[i];
    if (arg == "--") break;
    if (valueNext) {
      valueNext = false;
      continue;
    }
    const bool single = IsSingleDashWord(arg) && arg != "-h";
    if (!single && arg.rfind("--", 0) != 0) continue;
    const std::size_t eq = arg.find('=');
    if (single) arg = LongOption(command, arg.substr(1, eq == std::string::npos ? std::string::npos : eq - 1)) +
                      (eq == std::string::npos ? "" : arg.substr(eq));
    const CLI::Option* option = command.get_option_no_throw(arg.substr(0, arg.find('=')));
    valueNext = option && eq == std::string::npos && option->get_items_expected_min() > 0;
  }
  return args;
}

}  // namespace ZeljpegTool
