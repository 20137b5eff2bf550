/*
 * Runs the program from its arguments to its exit status, and holds the file-argument rules that
 * commands share. RunCommandLine registers the commands, settles help and misspelt names itself,
 * lets CLI11 parse the rest and passes the chosen command's function to RunReporting, which turns
 * exceptions into messages and statuses. The functions after it are for the commands: AddFileArgs
 * declares the file arguments, and FileJobs, once parsing has filled them, turns them into one job
 * per output.
 */
#include "CommandLine.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "Commands.hpp"
#include "DecodingLimits.hpp"
#include "Jpeglib.hpp"
#include "SysUtils.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

// Two steps are needed: # does not expand its operand, so ZELJPEG_STRING(LIBJPEG_TURBO_VERSION)
// alone would give the macro's name instead of its value.
#define ZELJPEG_STRING(x) #x
#define ZELJPEG_EXPAND(x) ZELJPEG_STRING(x)

// JPEG_LIB_VERSION holds the API version times ten, so 62 prints as 6.2 and 80 as 8.0.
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

// The hint names the command when one is known, as in "zeljpeg encode --help", and the program
// alone when `command` is empty.
int UsageFailure(const std::string& message, const std::string& command, const std::string& prefix = "") {
  std::fprintf(stderr, "zeljpeg: %s%s\nTry 'zeljpeg %s--help'.\n", prefix.c_str(), message.c_str(),
               command.empty() ? "" : (command + " ").c_str());
  return 2;
}

int Failure(const std::string& message, const std::string& prefix) {
  // The components name their own settings; here the options that set them are what to raise.
  std::fprintf(stderr, "zeljpeg: %s%s\n", prefix.c_str(), ToolOptions::WithLimitOptions(message).c_str());
  return 1;
}

// Output is buffered, so a write error may show only at the flush; checking it makes a full disk,
// for one, end with status 1.
int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The pointer stays valid for the whole run, because it points into the static table of
// Commands().
const Command* FindCommand(const std::string& name) {
  for (const Command& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

// "decode, info, ... or copy": every command there is, in the order of the program's help.
std::string CommandNames() {
  const std::vector<Command>& commands = Commands();
  std::string names;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    names += i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ";
    names += commands[i].name;
  }
  return names;
}

// Empty until the parser has reached a command, which makes the hint of UsageFailure fall back to
// the program's own help.
std::string SelectedCommand(const CLI::App& app) {
  const auto selected = app.get_subcommands();
  return selected.empty() ? "" : selected.front()->get_name();
}

// CLI11 reports an unknown option among the arguments that were left over, which reads as if the
// file names were wrong: such an option is named on its own first. A value that follows an option
// taking one is not an option.
void RefuseUnknownOptions(const CLI::App& command, int argc, char** argv) {
  bool valueNext = false;
  // Starts after the program's name and the command's, so argv[1] has to be the command.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return;
    if (valueNext) {
      valueNext = false;
      continue;
    }
    // Short options and file names are left to the parser.
    if (arg.rfind("--", 0) != 0) continue;
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const CLI::Option* option = command.get_option_no_throw(name);
    if (!option) {
      if (name == "--help") continue;
      throw UsageError("unknown option " + name);
    }
    // "--jobs=4" carries its value, so the next argument is looked at as usual; after "--jobs" the
    // next one is skipped, even if it begins with dashes. A flag expects no items and skips
    // nothing.
    valueNext = eq == std::string::npos && option->get_items_expected_min() > 0;
  }
}

}  // namespace

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"decode", "JPEG file to Windows bitmap file", DefineDecode},
      {"info", "what a JPEG file's header says, one \"key: value\" line each", DefineInfo},
      {"encode", "Windows bitmap, PPM/PGM or PNG file to JPEG file", DefineEncode},
      {"convert", "a picture (.jpg, .jpeg, .bmp, .emf, .png) to a JPEG, bitmap or PNG file", DefineConvert},
      {"transform", "a JPEG file turned, mirrored, cropped or made grey without loss (as jpegtran)", DefineTransform},
      {"import", "pictures into a table of a catalogue (SQLite or PostgreSQL), one record each", DefineImport},
      {"show", "a record's image as the data-aware image control shows it, to a picture file", DefineShow},
      {"set", "a record's image replaced with a picture, or removed; the record renamed", DefineSet},
      {"rotate", "a record's image turned without loss in its place, its EXIF orientation reset", DefineRotate},
      {"report", "a catalogue table printed to PDF, an image and a caption per record", DefineReport},
      {"list", "the records of a catalogue table: id, name, bytes, size, date taken", DefineList},
      {"export", "records' images written to files of a folder, byte for byte", DefineExport},
      {"delete", "records removed from a catalogue table", DefineDelete},
      {"copy", "a catalogue table copied into another database of either engine, byte for byte", DefineCopy},
  };
  return commands;
}

int RunCommandLine(int argc, char** argv) {
  // The version alone needs none of the parser, whose set-up would be most of so short a run.
  if (argc == 2 && std::string(argv[1]) == "--version") return Print(VersionText() + "\n");
  CLI::App app("zeljpeg: JPEG files to Windows bitmap files and back, and pictures of any kind to either.", "zeljpeg");
  app.footer(kFooter);
  app.set_version_flag("--version", VersionText());
  app.require_subcommand(1);
  // A value given twice: the last one counts. A flag takes no value ("--quiet=yes" is refused).
  app.option_defaults()->disable_flag_override()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Only the command given (or asked about with help) gets its options, which cost more than the
  // rest of a short run; the others are there by name and summary, for the program's help. A
  // command given by name needs no other: once it is chosen, the parser takes no other command's
  // name as a command.
  const std::string wanted = argc < 2 ? "" : std::string(argv[1]) == "help" && argc > 2 ? argv[2] : argv[1];
  // False for "help encode": every command is then registered, but `wanted` is encode, so that one
  // alone gets its options for the help text.
  const bool commandGiven = argc >= 2 && FindCommand(argv[1]);
  std::map<std::string, CommandRun> runs;
  for (const Command& c : Commands()) {
    if (commandGiven && c.name != wanted) continue;
    CLI::App* command = app.add_subcommand(c.name, c.summary);
    command->footer(kFooter);
    // Declaring the options yields the function to run later. It is kept here until the parse has
    // succeeded.
    if (c.name == wanted) runs[c.name] = WithDecodingLimits(c.name, *command, c.define(*command));
  }

  // What CLI11 would only call "a subcommand is required".
  if (argc < 2) return UsageFailure("missing command (" + CommandNames() + ")", "");
  // The word "help" is not registered as a command, so it is answered here, before the parser
  // could refuse it.
  const std::string first = argv[1];
  if (first == "help") {
    if (argc == 2) return Print(app.help());
    if (const Command* c = FindCommand(argv[2])) return Print(app.get_subcommand(c->name)->help(app.get_name()));
    return UsageFailure(std::string("unknown command '") + argv[2] + "'", "");
  }
  // A first argument that is no command gets its own message here. What goes on to the parser
  // without a command is a request for help or the version.
  const Command* given = FindCommand(first);
  if (!given) {
    if (first.rfind("-", 0) != 0) return UsageFailure("unknown command '" + first + "'", "");
    if (first != "--help" && first != "-h" && first.rfind("--version", 0) != 0)
      return UsageFailure("unknown option " + first.substr(0, first.find('=')), "");
  }

  // Declared outside the try block because argv is redirected into them: longArgv holds pointers
  // to the characters of the strings in args, so args must not change once they are taken.
  std::vector<std::string> args;
  std::vector<char*> longArgv;
  try {
    if (given) {
      args = WithLongOptions(*app.get_subcommand(given->name), argc, argv);
      for (std::string& a : args) longArgv.push_back(a.data());
      argv = longArgv.data();
      // Must come before the parse, which would otherwise report the unknown option in its own
      // words.
      RefuseUnknownOptions(*app.get_subcommand(given->name), argc, argv);
    }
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
    // " missing" is 8 characters long. The example above becomes "--output needs a value", cut at
    // the first colon; other mismatches keep CLI11's text.
    const bool missing = what.size() > 8 && what.compare(what.size() - 8, 8, " missing") == 0;
    return UsageFailure(missing ? what.substr(0, what.find(':')) + " needs a value" : what, SelectedCommand(app));
  } catch (const CLI::ParseError& e) {
    return UsageFailure(e.what(), SelectedCommand(app));
  } catch (const UsageError& e) {
    // The error may come from before the parse, when no command is selected yet, so the name is
    // taken from `given`.
    return UsageFailure(e.what(), given ? given->name : "");
  }
  const std::string command = SelectedCommand(app);
  return RunReporting(runs.at(command), command, "");
}

// Returns the status of `run`, or 2 for a usage error and 1 for any other exception caught here.
// The order of the handlers matters: std::bad_alloc is a std::exception too, and has to be caught
// first to get its fixed text. `prefix` goes between "zeljpeg: " and the message.
int RunReporting(const std::function<int()>& run, const std::string& command, const std::string& prefix) {
  try {
    return run();
  } catch (const UsageError& e) {
    return UsageFailure(e.what(), command, prefix);
  } catch (const SysUtils::Exception& e) {
    return Failure(e.Message(), prefix);
  } catch (const std::bad_alloc&) {
    return Failure("Out of memory", prefix);
  } catch (const std::exception& e) {
    return Failure(e.what(), prefix);
  }
}

// ---------------------------------------------------------------------------------------------

void RefuseWithoutEffect(const CLI::App& command, const std::vector<const char*>& options, bool effective,
                         const std::string& why) {
  // Call this after the parse, since it goes by how often each option was given; a default value
  // does not count. Each option listed must be declared on `command`, or CLI11's count throws.
  if (effective) return;
  for (const char* option : options)
    if (command.count(option) > 0) throw UsageError(std::string(option) + " has no effect " + why);
}

void AddFileArgs(CLI::App& command, FileArgs& files, bool withOutput) {
  if (!withOutput) {
    command.add_option("INPUT", files.input, "the file to read, - for standard input")->required();
    return;
  }
  // One open-ended list takes all the names, because their meaning depends on --out-dir, which may
  // come after them. FileJobs sorts them out and checks their number.
  command
      .add_option("FILES", files.names,
                  "INPUT OUTPUT: the file to read and the file to write (- for standard input and output);\n"
                  "with --out-dir: INPUT..., the files to read")
      ->type_name("");
  command.add_option("--outfile", files.outfile, "the file to write, in place of OUTPUT")->type_name("FILE");
  command.add_option("--out-dir", files.outDir, "write one file for each INPUT into DIR, named after it")
      ->type_name("DIR");
  // The range begins at 1, which leaves 0 to mean "not given"; FileJobs relies on that.
  AddInteger(
      command, "--jobs", 1, 1024, [&files](long long v) { files.jobs = static_cast<unsigned>(v); },
      "with --out-dir, the files done at once, each in a process of its own (default: one for each CPU the process may use)");
  command.add_flag_callback(
      "--follow-links", [&files] { files.links = LinkPolicy::Follow; },
      "write the file that a symbolic link OUTPUT names");
  command.add_flag("--quiet", files.quiet, "no progress bar");
}

namespace {

// The same file under any name (a link, a path with other folders): writing it would destroy what
// is being read.
bool SameFile(const std::string& a, const std::string& b) {
  // Standard input and output are never the same file, even though both are written as "-".
  if (a == "-" || b == "-") return false;
  struct stat sa {
  }, sb{};
  // Equal names count as the same even if nothing exists there. Otherwise stat follows links and
  // the device and inode numbers decide; an output that does not exist yet differs from any input
  // of another name.
  return a == b || (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
                    sa.st_ino == sb.st_ino);
}

}  // namespace

// Checks everything before it returns, so a bad name among many inputs is refused before a caller
// can start on any of the jobs. Each job is a copy of `files` with its own input and output, so
// settings such as the link policy carry over. `extension` includes its dot, as it is appended as
// it stands.
std::vector<FileArgs> FileJobs(const FileArgs& files, const std::string& extension) {
  const std::vector<std::string>& names = files.names;
  if (names.empty()) throw UsageError("INPUT is required");
  std::vector<FileArgs> jobs;
  if (files.outDir.empty()) {
    if (files.jobs != 0) throw UsageError("--jobs has no effect without --out-dir");
    FileArgs job = files;
    job.input = names[0];
    if (names.size() > 2) throw UsageError("The following argument was not expected: " + names[2]);
    if (!files.outfile.empty() && names.size() > 1)
      throw UsageError("OUTPUT '" + names[1] + "' and --outfile both name the output");
    if (files.outfile.empty() && names.size() < 2) throw UsageError("OUTPUT is required");
    job.output = files.outfile.empty() ? names[1] : files.outfile;
    if (SameFile(job.input, job.output)) throw UsageError("OUTPUT '" + job.output + "' is the INPUT file itself");
    jobs.push_back(job);
    return jobs;
  }
  if (!files.outfile.empty()) throw UsageError("--outfile and --out-dir both name the output");
  struct stat st {};
  // stat follows links, so a symbolic link to a folder is accepted.
  if (::stat(files.outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw UsageError("--out-dir: '" + files.outDir + "' is not a folder");
  // Finds inputs whose outputs would overwrite each other: a/p.jpg and b/p.jpg both give p.bmp in
  // the folder when the extension is ".bmp". The same input listed twice is refused likewise.
  std::map<std::string, std::string> inputOf;  // output -> input
  for (const std::string& name : names) {
    if (name == "-") throw UsageError("- (standard input) cannot be one of the inputs of --out-dir");
    FileArgs job = files;
    job.input = name;
    // The stem drops the folders and the last extension only, so in/trip.day1.jpg becomes
    // trip.day1 plus `extension`.
    job.output = (std::filesystem::path(files.outDir) / std::filesystem::path(name).stem()).string() + extension;
    if (SameFile(job.input, job.output)) throw UsageError("OUTPUT '" + job.output + "' is the INPUT file itself");
    const auto [at, added] = inputOf.emplace(job.output, name);
    if (!added) throw UsageError("INPUT '" + at->second + "' and INPUT '" + name + "' both give " + job.output);
    jobs.push_back(job);
  }
  return jobs;
}

// Refuses an output name that promises another picture format than the command writes. With ".bmp"
// as `own`, "x.BMP" passes because case is ignored, "x.png" is refused, and "x.dat" or a name
// without an extension passes, as it promises no picture.
void CheckOutputKind(const std::string& command, const std::string& output, std::initializer_list<const char*> own,
                     const char* kind) {
  static const char* const pictures[] = {".jpg",  ".jpeg", ".jpe", ".jfif", ".bmp", ".dib", ".png", ".gif", ".tif",
                                         ".tiff", ".webp", ".ppm", ".pgm",  ".pnm", ".emf", ".wmf", ".ico"};
  if (output == "-") return;
  const std::string ext = SysUtils::ExtractFileExt(output);
  // The command's own extensions are tried first because they may be in the general list too,
  // where a match means refusal.
  for (const char* o : own)
    if (SysUtils::SameText(ext, o)) return;
  for (const char* p : pictures)
    if (SysUtils::SameText(ext, p))
      throw UsageError(command + " writes " + kind + ", not the " + ext + " picture that OUTPUT '" + output +
                       "' names; 'zeljpeg convert' chooses the format by the name");
}

}  // namespace ZeljpegTool
