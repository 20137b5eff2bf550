// The command line of zeljpeg: the table of commands, the option parser (CLI11) with the value checks
// that turn a malformed value into a usage error, and what every command shares (its files).
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "Files.hpp"
#include "ToolOptions.hpp"

namespace ZeljpegTool {

// A malformed command line: reported in one line, with where to find the command's help, and exit
// status 2.
using ToolOptions::UsageError;

// What a command's definition hands back: the run, called once the whole line has been parsed, which
// returns the exit status (a UsageError from it is still a usage error).
using CommandRun = std::function<int()>;

// One command: `define` declares its options and arguments on `command`, bound to values the run
// then reads.
struct Command {
  const char* name;
  const char* summary;
  CommandRun (*define)(CLI::App& command);
};

// Every command, in the order the help lists them.
const std::vector<Command>& Commands();

// The command's arguments (argv[2] on) with each of the reference tools' single-dash options
// (-quality 90, an abbreviation such as -q or -gray) written as this program's long option
// (--quality 90); a single-dash word that names no option, or several, is a UsageError.
std::vector<std::string> WithLongOptions(const CLI::App& command, int argc, char** argv);

// Parses the command line and runs the command; returns the exit status.
int RunCommandLine(int argc, char** argv);

// ---------------------------------------------------------------------------------------------
// Value checks with this program's messages, as CLI11 validators.

// The whole of `text` as a decimal number in [min, max], else a UsageError naming `option`; an
// integer option NAME in [min, max] whose value goes through `store`.
using ToolOptions::AddInteger;
using ToolOptions::ParseInteger;

// An option NAME taking one of `choices` (a word and its value; several words may give one value),
// stored in `target`; `shown` lists the words for the help and the refusal.
template <class T, class Target>
CLI::Option* AddChoice(CLI::App& command, const std::string& name, Target& target,
                       std::vector<std::pair<std::string, T>> choices, const std::string& shown,
                       const std::string& description) {
  return command
      .add_option_function<std::string>(
          name,
          [&target, choices, name, shown](const std::string& word) {
            for (const auto& [w, value] : choices)
              if (w == word) {
                target = value;
                return;
              }
            throw UsageError(name.substr(0, name.find(',')) + ": '" + word + "' is not one of " + shown);
          },
          description)
      ->type_name(shown);
}

// Raises a UsageError when `effective` is false and any of `options` was given on `command`:
// "OPTION has no effect WHY".
void RefuseWithoutEffect(const CLI::App& command, const std::vector<const char*>& options, bool effective,
                         const std::string& why);

// ---------------------------------------------------------------------------------------------
// The files of a command.

struct FileArgs {
  std::vector<std::string> names;  // the file arguments as given
  std::string input;
  std::string output;   // the second argument, --outfile, or made from --out-dir
  std::string outfile;  // --outfile as given
  std::string outDir;   // --out-dir as given
  unsigned jobs = 0;    // --jobs; 0: one for each usable CPU
  LinkPolicy links = LinkPolicy::Refuse;
  bool quiet = false;
};

// The file arguments: INPUT, and with `withOutput` OUTPUT, --outfile, --out-dir, --jobs,
// --follow-links and --quiet.
void AddFileArgs(CLI::App& command, FileArgs& files, bool withOutput);
// After parsing, the work: one job of INPUT and OUTPUT (or --outfile), or with --out-dir one job for
// each INPUT, written to DIR/NAME`extension` (NAME: the input's name without its extension). Never an
// output that is its own input, nor two jobs with one output.
std::vector<FileArgs> FileJobs(const FileArgs& files, const std::string& extension);
// Runs `run` for each job and returns the exit status. One job runs here, as the command itself;
// several run in up to `processes` processes at once (0: one for each CPU of the affinity mask), each with components
// of its own: a failure prints "zeljpeg: INPUT: MESSAGE", the others go on, and the status is 1 if
// any failed.
int RunJobs(const std::vector<FileArgs>& jobs, unsigned processes, const std::function<int(const FileArgs&)>& run);
// Runs `run`, turning what it raises into the program's messages (each line after "zeljpeg: " and
// `prefix`) and exit status.
int RunReporting(const std::function<int()>& run, const std::string& command, const std::string& prefix);
// Refuses an OUTPUT whose extension names another kind of picture than `own` (for example ".bmp"),
// naming convert, which chooses the format by the name. No extension, or one of no picture, is fine.
void CheckOutputKind(const std::string& command, const std::string& output, std::initializer_list<const char*> own,
                     const char* kind);

}  // namespace ZeljpegTool
