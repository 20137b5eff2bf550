// zeljpeg export: records' images written to files of a folder, byte for byte, each named by the
// record's name. A name is only ever a name within the folder: separators and the names of folders
// themselves ("", ".", "..") cannot take a file out of it, and an existing file is never replaced.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Catalogue.hpp"
#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Console.hpp"
#include "StoredImage.hpp"
#include "SysUtils.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

// Longest name made, in bytes: the system's limit (255) less room for a "-NNN" suffix.
constexpr std::size_t kMaxNameBytes = 240;

struct ExportOptions {
  CatalogueArgs catalogue;
  std::string folder;
  std::vector<long long> ids;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : FFd(fd) {}
  ~Descriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return FFd; }
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }

 private:
  int FFd;
};

[[noreturn]] void SystemError(const std::string& what, int error) {
  throw SysUtils::Exception(what + ": " + std::strerror(error));
}

// The file name a record's name gives: each '/' (and NUL) becomes '_'; a name that is empty, "."
// or "..", or too long, becomes "record-ID.jpg".
std::string SafeFileName(const std::optional<std::string>& name, long long id) {
  std::string safe = name.value_or("");
  for (char& c : safe)
    if (c == '/' || c == '\0') c = '_';
  if (safe.empty() || safe == "." || safe == ".." || safe.size() > kMaxNameBytes)
    safe = "record-" + std::to_string(id) + ".jpg";
  return safe;
}

// NAME, then STEM-2.EXT, STEM-3.EXT, ...
std::string Candidate(const std::string& name, int n) {
  if (n == 1) return name;
  const std::size_t dot = name.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > 0;
  return (hasExt ? name.substr(0, dot) : name) + "-" + std::to_string(n) + (hasExt ? name.substr(dot) : "");
}

// Creates a new file in the folder, never following a link nor replacing anything, under the first
// free candidate of `name`; returns its descriptor and the name used.
std::pair<int, std::string> CreateUnique(int folder, const std::string& name) {
  for (int n = 1; n < 100000; ++n) {
    const std::string candidate = Candidate(name, n);
    const int fd = ::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return {fd, candidate};
    if (errno != EEXIST) SystemError("cannot create '" + candidate + "'", errno);
  }
  throw SysUtils::Exception("no free name for '" + name + "'");
}

void WriteAll(int fd, const std::vector<unsigned char>& bytes, const std::string& name) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) SystemError("cannot write '" + name + "'", errno);
    done += static_cast<std::size_t>(n);
  }
}

// Writes the current record's image into the folder.
void ExportCurrent(Catalogue& catalogue, int folder, const std::string& folderName, Console& console) {
  DB::TTable& table = catalogue.Table();
  const long long id = catalogue.CurrentId();
  if (catalogue.Image().IsNull()) {
    console.Warning(catalogue.CurrentRecord() + " has no image: nothing written");
    return;
  }
  std::optional<std::string> name;
  if (DB::TField* field = catalogue.Name(); field && !field->IsNull()) name = field->AsString();
  const std::vector<unsigned char> bytes = StoredImageBytes(table, catalogue.Image());
  const auto [fd, written] = CreateUnique(folder, SafeFileName(name, id));
  Descriptor file(fd);
  try {
    WriteAll(file.Get(), bytes, written);
    if (::close(file.Release()) != 0) SystemError("cannot write '" + written + "'", errno);
  } catch (...) {
    ::unlinkat(folder, written.c_str(), 0);
    throw;
  }
  // DIR as given, joined to the name by one separator ("out/" and "out" both print out/NAME).
  const char* separator = !folderName.empty() && folderName.back() == '/' ? "" : "/";
  std::printf("%lld\t%s%s%s\n", id, folderName.c_str(), separator, written.c_str());
}

int RunExport(ExportOptions& o) {
  Catalogue catalogue(o.catalogue, false);
  DB::TTable& table = catalogue.Table();
  for (const long long id : o.ids) catalogue.Locate(id);  // every id asked for exists before anything is written
  Descriptor folder(::open(o.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) SystemError("cannot open folder '" + o.folder + "'", errno);
  Console console(!o.catalogue.quiet);
  if (o.ids.empty()) {
    const int count = std::max(1, static_cast<int>(table.RecordCount()));
    int done = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      ExportCurrent(catalogue, folder.Get(), o.folder, console);
      console.Progress(++done * 100 / count);
    }
  } else {
    std::set<long long> done;  // an id given twice is written once
    for (const long long id : o.ids) {
      if (!done.insert(id).second) continue;
      catalogue.Locate(id);
      ExportCurrent(catalogue, folder.Get(), o.folder, console);
      console.Progress(static_cast<int>(done.size() * 100 / o.ids.size()));
    }
  }
  console.Complete();
  if (std::fflush(stdout) != 0) throw SysUtils::Exception("cannot write to standard output");
  return 0;
}

}  // namespace

CommandRun DefineExport(CLI::App& command) {
  auto o = std::make_shared<ExportOptions>();
  AddCatalogueArgs(command, o->catalogue, true);
  command.add_option("DIR", o->folder, "the folder the files are written into (it must exist)")->required();
  command.add_option("--id", o->ids, "the key of a record to export; repeatable (default: every record)")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command.footer(R"(Each image is written byte for byte to DIR/NAME, NAME the record's name. A name is kept inside DIR:
each '/' becomes '_', and an empty name, "." or ".." becomes record-ID.jpg. An existing file is
never replaced nor a link followed: a name already taken becomes NAME-2.EXT, NAME-3.EXT and so on.
Each file written is printed as "ID<tab>DIR/NAME". A record without an image is skipped with a
warning.
)" + std::string(command.get_footer()));
  return [o] { return RunExport(*o); };
}

}  // namespace ZeljpegTool
