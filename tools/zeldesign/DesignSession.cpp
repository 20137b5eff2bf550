#include "DesignSession.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "Classes.hpp"
#include "DB.hpp"
#include "Forms.hpp"

using namespace ZelPlatform;

namespace Zeldesign {

namespace {
// A path of the library itself: a bare name would otherwise be looked up on the library path.
std::string LibraryPath(const std::string& path) {
  if (path.empty()) throw UsageError("missing PACKAGE");
  std::error_code ignored;
  // The error code overload does not throw for a failing lookup but returns an empty path, and
  // then the path is used as given.
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  return absolute.empty() ? path : absolute.string();
}

// A form of a program's own class, which no package registers (zelcatalog's TCatalogueForm, say):
// designed as the TForm it derives from under its own class name, as a form designer works on the
// forms of a project. The handlers its events name are kept as names.
class TDesignedForm : public Forms::TForm {
 public:
  explicit TDesignedForm(const Classes::TClassInfo* info) : TForm(nullptr), FInfo(info) {}
  // Reports the class named in the text instead of TForm, so code that asks the object for its
  // class sees the program's own name.
  const Classes::TClassInfo* ClassInfo() const override { return FInfo; }

 private:
  const Classes::TClassInfo* FInfo;
};

const Classes::TClassInfo* DesignedFormClass(const std::string& name) {
  // Kept for the life of the process because forms hold bare pointers to the entries. A name asked
  // for twice gets the same class info.
  static std::map<std::string, std::unique_ptr<Classes::TClassInfo>> classes;
  std::unique_ptr<Classes::TClassInfo>& info = classes[name];
  if (!info) info.reset(new Classes::TClassInfo{name, Forms::TForm::StaticClassInfo(), nullptr, {}, {}});
  return info.get();
}

}  // namespace

DesignSession::DesignSession(const std::string& path) : FModule(Packages::LoadPackage(LibraryPath(path))) {
  try {
    Packages::RegisterPackage(FModule);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the library is unloaded here before
    // the error goes on.
    Packages::UnloadPackage(FModule);
    throw;
  }
}

DesignSession::~DesignSession() {
  // An exception leaving a destructor would end the program, so a failed unload is only printed.
  try {
    Packages::UnloadPackage(FModule);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zeldesign: %s\n", e.what());
  }
}

void AddFormOptions(CLI::App& command, FormOptions& o) {
  ToolOptions::AddLimitOptions(command, o.limits);
  // A fresh set supplies the defaults in the help texts, whatever the caller's options already
  // hold. The callbacks keep a reference to the caller's options, which must therefore outlive the
  // parsing.
  const FormOptions defaults;
  ToolOptions::AddInteger(
      command, "--max-rows", 0, 2147483647LL, [&o](long long v) { o.maxRows = static_cast<SysUtils::Integer>(v); },
      "a table or query of the form reads its first N rows only (default " + std::to_string(defaults.maxRows) +
          "; 0: every row)");
  ToolOptions::AddInteger(
      command, "--max-data-bytes", 0, 1LL << 53, [&o](long long v) { o.maxDataBytes = v; },
      "a table or query of the form holds N bytes of values at most and refuses a longer value unread (default " +
          std::to_string(defaults.maxDataBytes) + "; 0: no limit)");
  ToolOptions::AddInteger(
      command, "--max-query-ms", 0, 2147483647LL,
      [&o](long long v) { o.maxQueryMilliseconds = static_cast<SysUtils::Integer>(v); },
      "a table or query of the form that takes longer than N milliseconds to read is stopped (default " +
          std::to_string(defaults.maxQueryMilliseconds) + "; 0: no limit)");
}

void ApplyFormOptions(const FormOptions& o) {
  ToolOptions::ApplyProcessLimits(o.limits);
  DB::SetDatabaseAccess({.ReadOnly = true,
                         .MaxRows = o.maxRows,
                         .MaxBytes = o.maxDataBytes,
                         .MaxMilliseconds = o.maxQueryMilliseconds});
}

std::string WithOptionNames(const std::string& message) {
  std::string named = ToolOptions::WithLimitOptions(message);
  // Only the first occurrence of each phrase is replaced: "raise DatabaseAccess.MaxBytes" becomes
  // "raise --max-data-bytes", and a message with neither phrase passes unchanged.
  for (const auto& [setting, option] : {std::pair{"raise DatabaseAccess.MaxBytes", "raise --max-data-bytes"},
                                        std::pair{"raise DatabaseAccess.MaxMilliseconds", "raise --max-query-ms"}}) {
    if (const std::size_t at = named.find(setting); at != std::string::npos)
      named.replace(at, std::string(setting).size(), option);
  }
  return named;
}

std::string ReadTextFile(const std::string& path) {
  Classes::TMemoryStream file;
  file.LoadFromFile(path);
  // Built from pointer and size, so a zero byte in the file does not cut the text short.
  return std::string(static_cast<const char*>(file.Memory()), static_cast<std::size_t>(file.Size()));
}

std::unique_ptr<Classes::TComponent> ReadDesignForm(const std::string& text,
                                                    const Classes::TReaderErrorHandler& onError) {
  const std::string className = Classes::FormTextClassName(text);
  const Classes::TClassInfo* info = Classes::FindClass(className);
  // A class that is registered but has no factory cannot be created; it is refused instead of
  // being replaced by a plain form.
  if (info && !info->Factory) throw Classes::EParserError(SysUtils::Format("Class %s not found", className));
  std::unique_ptr<Classes::TComponent> root(info ? info->Factory(nullptr)
                                                 : new TDesignedForm(DesignedFormClass(className)));
  // Must precede the reading, since components take on the design state as they are read into the
  // root.
  root->SetDesigning(true);
  Classes::ReadComponentText(text, root.get(), onError);
  return root;
}

}  // namespace Zeldesign
