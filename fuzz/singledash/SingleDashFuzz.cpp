// Feeds arbitrary command lines (words separated by NUL bytes) to the rewriting of the reference
// tools' single-dash options and then to the option parser, on a command with the options that
// encode and decode share with those tools and this program's own that abbreviate alike. A word
// that names no option or several is a UsageError, a line the parser refuses a CLI11 error; the
// rewriting keeps the words' count, the program and the command, and everything after "--".
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CommandLine.hpp"

using namespace ZelPlatform;

namespace {

void Define(CLI::App& command) {
  static std::string text;
  static bool flag = false;
  static std::vector<std::string> inputs;
  const auto store = [](long long) {};
  ToolOptions::AddInteger(command, "--quality", 0, 100, store, "");
  ToolOptions::AddInteger(command, "--smooth", 0, 100, store, "");
  ToolOptions::AddInteger(command, "--max-scans", 1, 1000, store, "");
  ToolOptions::AddInteger(command, "--jobs,-j", 0, 1024, store, "");
  for (const char* name : {"--restart", "--dct", "--outfile,-o", "--out-dir", "--scale", "--colors,--colours",
                           "--max-memory", "--comment", "--sample"})
    command.add_option(name, text);
  for (const char* name : {"--quiet", "--grayscale", "--optimize", "--progressive", "--onepass", "--nosmooth",
                           "--strict", "--pnm,--ppm", "--follow-links", "--quick", "--dither"})
    command.add_flag(name, flag);
  command.add_option("files", inputs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> words = {"zeljpeg", "encode"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  const int argc = static_cast<int>(argv.size());

  CLI::App app("fuzz");
  CLI::App* command = app.add_subcommand("encode", "");
  Define(*command);
  std::vector<std::string> rewritten;
  try {
    rewritten = ZeljpegTool::WithLongOptions(*command, argc, argv.data());
  } catch (const ToolOptions::UsageError&) {
    return 0;
  }
  if (rewritten.size() != words.size() || rewritten[0] != words[0] || rewritten[1] != words[1]) std::abort();
  bool after = false;
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (after && rewritten[i] != words[i]) std::abort();
    if (words[i] == "--") after = true;
    if (rewritten[i] != words[i] && rewritten[i].rfind("--", 0) != 0) std::abort();
  }
  std::vector<char*> longArgv;
  for (std::string& a : rewritten) longArgv.push_back(a.data());
  try {
    app.parse(argc, longArgv.data());
  } catch (const CLI::Error&) {
  } catch (const ToolOptions::UsageError&) {
  }
  return 0;
}
