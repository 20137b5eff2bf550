// zeldesign render PACKAGE FORM OUT.png: the form as the form designer shows it, as a PNG file.
#include <memory>

#include "DesignSession.hpp"
#include "Forms.hpp"
#include "PngImage.hpp"

using namespace ZelPlatform;

namespace Zeldesign {

int RunRender(const std::vector<std::string>& args) {
  if (args.size() != 3) throw UsageError("render takes three arguments: PACKAGE FORM OUT.png");
  const DesignSession session(args[0]);
  const std::string& formFile = args[1];
  std::unique_ptr<Classes::TComponent> root;
  try {
    // A form that cannot be read whole is not rendered: the picture would not be the form.
    root = ReadDesignForm(ReadTextFile(formFile), nullptr);
  } catch (const Classes::EParserError& e) {
    throw SysUtils::Exception(formFile + ": " + e.Message());
  }
  auto* form = dynamic_cast<Forms::TCustomForm*>(root.get());
  if (!form) throw SysUtils::Exception(SysUtils::Format("%s: a %s is not a form", formFile, root->ClassName()));
  const std::unique_ptr<Graphics::TBitmap> image(form->GetFormImage());
  if (image->Empty()) throw SysUtils::Exception(SysUtils::Format("%s: the form has no client area", formFile));
  Graphics::TPNGImage png;
  png.Assign(image.get());
  png.SaveToFile(args[2]);
  return 0;
}

}  // namespace Zeldesign
