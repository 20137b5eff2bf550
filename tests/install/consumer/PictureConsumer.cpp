// A program that knows JPEG files only through the picture framework: it names nothing of the
// package's own units, so only linking the package makes "jpg" a picture format (the package's
// initialisation registers it when the library is loaded). Loads the file into a picture and into
// an image control, checks both hold the same picture, and saves it as a bitmap file. It keeps
// namespaces of its own named like the platform's units: the package's headers declare those units
// under ZelPlatform only, so they cannot clash with a program's own names.
//   zeljpgc4_picture_consumer INPUT.jpg OUTPUT.bmp
#include <Zeljpgc4/ExtCtrls.hpp>
#include <Zeljpgc4/Graphics.hpp>

#include <cstdio>
#include <exception>
#include <string>

namespace Graphics {
struct TPicture {};
int Width(const TPicture&) { return 0; }
}  // namespace Graphics
namespace Classes {}
namespace Windows {}
namespace Controls {}
namespace Forms {}
namespace DB {}

namespace Platform = ZelPlatform;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zeljpgc4_picture_consumer INPUT.jpg OUTPUT.bmp\n", stderr);
    return 2;
  }
  try {
    Graphics::TPicture own;
    (void)Graphics::Width(own);
    Platform::Graphics::TPicture picture;
    picture.LoadFromFile(argv[1]);
    Platform::ExtCtrls::TImage image(nullptr);
    image.Picture()->LoadFromFile(argv[1]);
    if (image.Picture()->Width() != picture.Width() || image.Picture()->Height() != picture.Height()) {
      std::fputs("zeljpgc4_picture_consumer: the image control holds another picture\n", stderr);
      return 1;
    }
    Platform::Graphics::TBitmap bitmap;
    bitmap.Assign(picture.Graphic());
    bitmap.SaveToFile(argv[2]);
    std::printf("%s: %d x %d\n", argv[1], picture.Width(), picture.Height());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zeljpgc4_picture_consumer: %s\n", e.what());
    return 1;
  }
  return 0;
}
