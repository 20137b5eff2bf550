#include "DesignSession.hpp"

#include <filesystem>

#include "Classes.hpp"

namespace Zeldesign {

namespace {
// A path of the library itself: a bare name would otherwise be looked up on the library path.
std::string LibraryPath(const std::string& path) {
  if (path.empty()) throw UsageError("missing PACKAGE");
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  return absolute.empty() ? path : absolute.string();
}
}  // namespace

DesignSession::DesignSession(const std::string& path) : FModule(Packages::LoadPackage(LibraryPath(path))) {
  try {
    Packages::RegisterPackage(FModule);
  } catch (...) {
    Packages::UnloadPackage(FModule);
    throw;
  }
}

DesignSession::~DesignSession() {
  try {
    Packages::UnloadPackage(FModule);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zeldesign: %s\n", e.what());
  }
}

std::string ReadTextFile(const std::string& path) {
  Classes::TMemoryStream file;
  file.LoadFromFile(path);
  return std::string(static_cast<const char*>(file.Memory()), static_cast<std::size_t>(file.Size()));
}

std::unique_ptr<Classes::TComponent> ReadDesignForm(const std::string& text,
                                                    const Classes::TReaderErrorHandler& onError) {
  const std::string className = Classes::FormTextClassName(text);
  const Classes::TClassInfo* info = Classes::FindClass(className);
  if (!info || !info->Factory) throw Classes::EParserError(SysUtils::Format("Class %s not found", className));
  std::unique_ptr<Classes::TComponent> root(info->Factory(nullptr));
  root->SetDesigning(true);
  Classes::ReadComponentText(text, root.get(), onError);
  return root;
}

}  // namespace Zeldesign
