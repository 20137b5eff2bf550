// The ICC profile's description, through lcms2.
#include <lcms2.h>

#include "LazyLcms2.hpp"

#include <limits>
#include <memory>

#include "Zelmeta.hpp"

namespace Zelmeta {

namespace {

// lcms2 reports a damaged profile through a logger; here the result alone counts.
void IgnoreLog(cmsContext, cmsUInt32Number, const char*) {}

struct ContextDeleter {
  void operator()(_cmsContext_struct* context) const { cmsDeleteContext(context); }
};
struct ProfileDeleter {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};

// A profile's header alone is 128 bytes; more than a whole profile of chunks is never given.
constexpr std::size_t kMinProfile = 128;

}  // namespace

std::string IccDescription(const Bytes& icc) {
  if (icc.size() < kMinProfile || icc.size() > std::numeric_limits<cmsUInt32Number>::max()) return {};
  const std::unique_ptr<_cmsContext_struct, ContextDeleter> context(cmsCreateContext(nullptr, nullptr));
  if (!context) return {};
  cmsSetLogErrorHandlerTHR(context.get(), IgnoreLog);
  const std::unique_ptr<void, ProfileDeleter> profile(
      cmsOpenProfileFromMemTHR(context.get(), icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!profile) return {};
  const cmsUInt32Number size = cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", nullptr, 0);
  if (size == 0) return {};
  std::string text(size, '\0');
  cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", text.data(), size);
  const std::size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace Zelmeta
