#include "CommandLine.hpp"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <map>

#include "Commands.hpp"
#include "Jpeglib.hpp"
#include "SysUtils.hpp"

namespace ZeljpegTool {

namespace {

#define ZELJPEG_STRING(x) #x
#define ZELJPEG_EXPAND(x) ZELJPEG_STRING(x)

std::string VersionText() {
  return std::string("zeljpeg ") + ZELJPEG_VERSION + "\ncodec library: libjpeg-turbo " +
         ZELJPEG_EXPAND(LIBJPEG_TURBO_VERSION) + " (API " + std::to_string(JPEG_LIB_VERSION / 10) + "." +
         std::to_string(JPEG_LIB_VERSION % 10) + ")";
}

constexpr const char* kFooter = R"(INPUT and OUTPUT may be - for standard input and standard output. An OUTPUT that
is a symbolic link is refused unless --follow-links is given.
A progress bar goes to standard error while the work runs, when standard error is
a terminal. Codec warnings print as "zeljpeg: warning: TEXT", trace messages
(--trace) as "zeljpeg: trace: TEXT".
Exit status: 0 on success, 1 on failure ("zeljpeg: MESSAGE"; no output file is
left behind), 2 on a usage error.)";

int UsageFailure(const std::string& message, const std::string& command) {
  std::fprintf(stderr, "zeljpeg: %s\nTry 'zeljpeg %s--help'.\n", message.c_str(),
               command.empty() ? "" : (command + " ").c_str());
  return 2;
}

int Failure(std::string message) {
  // The components name their own settings; here the options that set them are what to raise.
  for (const auto& [setting, option] : {std::pair{"raise MaxPixels", "raise --max-pixels"},
                                        std::pair{"raise MaxScans", "raise --max-scans"}}) {
    const std::size_t at = message.find(setting);
    if (at != std::string::npos) message.replace(at, std::string(setting).size(), option);
  }
  std::fprintf(stderr, "zeljpeg: %s\n", message.c_str());
  return 1;
}

int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

std::string SelectedCommand(const CLI::App& app) {
  const auto selected = app.get_subcommands();
  return selected.empty() ? "" : selected.front()->get_name();
}

// CLI11 reports an unknown option among the arguments that were left over, which reads as if the
// file names were wrong: such an option is named on its own first. A value that follows an option
// taking one is not an option.
void RefuseUnknownOptions(const CLI::App& command, int argc, char** argv) {
  bool valueNext = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return;
    if (valueNext) {
      valueNext = false;
      continue;
    }
    if (arg.rfind("--", 0) != 0) continue;
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const CLI::Option* option = command.get_option_no_throw(name);
    if (!option) {
      if (name == "--help") continue;
      throw UsageError("unknown option " + name);
    }
    valueNext = eq == std::string::npos && option->get_items_expected_min() > 0;
  }
}

}  // namespace

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"decode", "JPEG file to Windows bitmap file", DefineDecode},
      {"info", "what a JPEG file's header says, one \"key: value\" line each", DefineInfo},
      {"encode", "Windows bitmap file to JPEG file", DefineEncode},
      {"convert", "any picture (.jpg, .jpeg, .bmp, .emf, .ico) to a JPEG or a bitmap file", DefineConvert},
      {"import", "pictures into a table of a SQLite catalogue, one record each", DefineImport},
      {"show", "a record's image as the data-aware image control shows it, to a picture file", DefineShow},
      {"set", "a record's image replaced with a picture, or removed", DefineSet},
      {"report", "a catalogue table printed to PDF, an image and a caption per record", DefineReport},
  };
  return commands;
}

int RunCommandLine(int argc, char** argv) {
  CLI::App app("zeljpeg: JPEG files to Windows bitmap files and back, and pictures of any kind to either.",
               "zeljpeg");
  app.footer(kFooter);
  app.set_version_flag("--version", VersionText());
  app.require_subcommand(1);
  // A value given twice: the last one counts. A flag takes no value ("--quiet=yes" is refused).
  app.option_defaults()->disable_flag_override()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  std::map<std::string, CommandRun> runs;
  for (const Command& c : Commands()) {
    CLI::App* command = app.add_subcommand(c.name, c.summary);
    command->footer(kFooter);
    runs[c.name] = c.define(*command);
  }

  // What CLI11 would only call "a subcommand is required".
  if (argc < 2) return UsageFailure("missing command (decode, info, encode, convert, import, show, set or report)", "");
  const std::string first = argv[1];
  if (first == "help") {
    if (argc == 2) return Print(app.help());
    if (const Command* c = FindCommand(argv[2])) return Print(app.get_subcommand(c->name)->help(app.get_name()));
    return UsageFailure(std::string("unknown command '") + argv[2] + "'", "");
  }
  const Command* given = FindCommand(first);
  if (!given) {
    if (first.rfind("-", 0) != 0) return UsageFailure("unknown command '" + first + "'", "");
    if (first != "--help" && first != "-h" && first.rfind("--version", 0) != 0)
      return UsageFailure("unknown option " + first.substr(0, first.find('=')), "");
  }

  try {
    if (given) RefuseUnknownOptions(*app.get_subcommand(given->name), argc, argv);
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return Print(app.help());  // the help of the command given, or of the program
  } catch (const CLI::CallForAllHelp&) {
    return Print(app.help("", CLI::AppFormatMode::All));
  } catch (const CLI::CallForVersion& e) {
    return Print(std::string(e.what()) + "\n");
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11 says "--output: 1 required TYPE missing".
    const std::string what = e.what();
    const bool missing = what.size() > 8 && what.compare(what.size() - 8, 8, " missing") == 0;
    return UsageFailure(missing ? what.substr(0, what.find(':')) + " needs a value" : what, SelectedCommand(app));
  } catch (const CLI::ParseError& e) {
    return UsageFailure(e.what(), SelectedCommand(app));
  } catch (const UsageError& e) {
    return UsageFailure(e.what(), given ? given->name : "");
  }
  const std::string command = SelectedCommand(app);
  try {
    return runs.at(command)();
  } catch (const UsageError& e) {
    return UsageFailure(e.what(), command);
  } catch (const SysUtils::Exception& e) {
    return Failure(e.Message());
  } catch (const std::bad_alloc&) {
    return Failure("Out of memory");
  } catch (const std::exception& e) {
    return Failure(e.what());
  }
}

// ---------------------------------------------------------------------------------------------

long long ParseInteger(const std::string& option, const std::string& text, long long min, long long max) {
  long long value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec == std::errc::invalid_argument || end != last)
    throw UsageError(option + ": '" + text + "' is not a whole number");
  if (ec == std::errc::result_out_of_range || value < min || value > max)
    throw UsageError(option + ": " + text + " is outside " + std::to_string(min) + ".." + std::to_string(max));
  return value;
}

void RefuseWithoutEffect(const CLI::App& command, const std::vector<const char*>& options, bool effective,
                         const std::string& why) {
  if (effective) return;
  for (const char* option : options)
    if (command.count(option) > 0) throw UsageError(std::string(option) + " has no effect " + why);
}

void AddFileArgs(CLI::App& command, FileArgs& files, bool withOutput) {
  command.add_option("INPUT", files.input, "the file to read, - for standard input")->required();
  if (!withOutput) return;
  command.add_option("OUTPUT", files.output, "the file to write, - for standard output");
  command.add_option("--outfile", files.outfile, "the file to write, in place of OUTPUT");
  command.add_flag_callback("--follow-links", [&files] { files.links = LinkPolicy::Follow; },
                            "write the file that a symbolic link OUTPUT names");
  command.add_flag("--quiet", files.quiet, "no progress bar");
}

void CheckFileArgs(FileArgs& files) {
  if (!files.outfile.empty()) {
    if (!files.output.empty()) throw UsageError("OUTPUT '" + files.output + "' and --outfile both name the output");
    files.output = files.outfile;
  }
  if (files.output.empty()) throw UsageError("OUTPUT is required");
  if (files.input == "-" || files.output == "-") return;
  // The same file under any name (a link, a path with other folders): writing it would destroy what
  // is being read.
  struct stat in {}, out {};
  if (files.input == files.output ||
      (::stat(files.input.c_str(), &in) == 0 && ::stat(files.output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
       in.st_ino == out.st_ino))
    throw UsageError("OUTPUT '" + files.output + "' is the INPUT file itself");
}

void CheckOutputKind(const std::string& command, const std::string& output, std::initializer_list<const char*> own,
                     const char* kind) {
  static const char* const pictures[] = {".jpg", ".jpeg", ".jpe", ".jfif", ".bmp", ".dib", ".png", ".gif", ".tif",
                                         ".tiff", ".webp", ".ppm", ".pgm", ".pnm", ".emf", ".wmf", ".ico"};
  if (output == "-") return;
  const std::string ext = SysUtils::ExtractFileExt(output);
  for (const char* o : own)
    if (SysUtils::SameText(ext, o)) return;
  for (const char* p : pictures)
    if (SysUtils::SameText(ext, p))
      throw UsageError(command + " writes " + kind + ", not the " + ext + " picture that OUTPUT '" + output +
                       "' names; 'zeljpeg convert' chooses the format by the name");
}

}  // namespace ZeljpegTool
