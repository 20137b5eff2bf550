// What zeldesign's commands share: a package loaded and registered for the time of one command.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes.hpp"
#include "Packages.hpp"
#include "ToolOptions.hpp"

namespace Zeldesign {

// A command line that does not fit the command (exit status 2).
using ToolOptions::UsageError;

// What check and render take besides their arguments: zeljpeg's limits against hostile pictures,
// with its defaults, and the bounds of what the data sets of a form read from their databases.
struct FormOptions {
  ToolOptions::PictureLimits limits;
  ZelPlatform::SysUtils::Integer maxRows = 1000;
  ZelPlatform::SysUtils::Int64 maxDataBytes = ZelPlatform::SysUtils::Int64{1} << 26;
  ZelPlatform::SysUtils::Integer maxQueryMilliseconds = 10000;
};
void AddFormOptions(CLI::App& command, FormOptions& options);
// Sets the options for the whole process, before a form is read: the pictures' limits, and the
// database access of every data set (read-only, with the bounds).
void ApplyFormOptions(const FormOptions& options);
// A message with the setting it says to raise named by zeldesign's option for it.
std::string WithOptionNames(const std::string& message);

// Loads the package library at `path` (a file name, not a name looked up on the library path),
// calls its units' Register procedures as a design environment does, and unloads it on destruction.
class DesignSession {
 public:
  explicit DesignSession(const std::string& path);
  ~DesignSession();
  DesignSession(const DesignSession&) = delete;
  DesignSession& operator=(const DesignSession&) = delete;
  ZelPlatform::Packages::HMODULE Module() const { return FModule; }

 private:
  ZelPlatform::Packages::HMODULE FModule;
};

// The whole of a text file; raises ZelPlatform::SysUtils::Exception naming the file when it cannot be read.
std::string ReadTextFile(const std::string& path);

// Creates the root that the text form names, in design state (csDesigning, which the components
// read into it take on), and reads the form into it; `onError` sees what cannot be read. A root class
// that is not registered is a program's own form class: it is designed as a TForm of that name,
// whose events keep the names of their handlers. Raises EParserError for a text that is no form.
std::unique_ptr<ZelPlatform::Classes::TComponent> ReadDesignForm(const std::string& text,
                                                    const ZelPlatform::Classes::TReaderErrorHandler& onError);

// The commands: each returns the exit status (0 success, 1 failure reported on standard error).
int RunPalette(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
int RunRender(const std::vector<std::string>& args);

}  // namespace Zeldesign
