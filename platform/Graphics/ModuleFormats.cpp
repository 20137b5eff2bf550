// Picture formats whose graphic class belongs to a module that is being unloaded are withdrawn.
#include "Graphics.hpp"
#include "Packages.hpp"

namespace ZelPlatform::Graphics {

namespace {
void WithdrawModuleFormats(Classes::HMODULE module) {
  for (const TFileFormat& format : TPicture::FileFormats())
    if (Classes::FindModuleHandle(format.GraphicClass.Info) == module)
      TPicture::UnregisterGraphicClass(format.GraphicClass.Info);
}

const bool hooked = (Packages::AddModuleUnloadProc(&WithdrawModuleFormats), true);
}  // namespace

}  // namespace ZelPlatform::Graphics
