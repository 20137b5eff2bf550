// Makes the photographs of the demonstration's catalogue: the project's test picture at several
// sizes and seeds as JPEG files, among them one grey, one progressive and one four-component
// (CMYK, stored as YCCK), compressed by the codec library's own simple interface.
#include <turbojpeg.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestPicture.hpp"

namespace {

struct Photo {
  const char* name;
  int width, height;
  int kind;  // 0 colour, 1 grey, 2 progressive, 3 CMYK
};

constexpr Photo kPhotos[] = {
    {"harbour.jpg", 640, 480, 0},
    {"dunes.jpg", 800, 600, 0},
    {"market.jpg", 480, 640, 0},
    {"alley.jpg", 320, 240, 0},
    {"glacier.jpg", 1024, 768, 0},
    {"orchard.jpg", 600, 400, 0},
    {"bridge.jpg", 400, 300, 0},
    {"lantern.jpg", 256, 256, 0},
    {"ferry.jpg", 720, 480, 0},
    {"archive-grey.jpg", 640, 480, 1},
    {"sunset-progressive.jpg", 800, 533, 2},
    {"poster-cmyk.jpg", 500, 700, 3},
};

// The picture as CMYK samples: the naive complement of red, green and blue with black pulled out.
std::vector<unsigned char> ToCmyk(const std::vector<std::uint8_t>& rgb) {
  std::vector<unsigned char> cmyk(rgb.size() / 3 * 4);
  for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
    const int c = 255 - rgb[i], m = 255 - rgb[i + 1], y = 255 - rgb[i + 2];
    const int k = std::min(c, std::min(m, y));
    // Stored inverted, as Adobe's CMYK JPEG files are and decoders expect.
    cmyk[j] = static_cast<unsigned char>(255 - (c - k));
    cmyk[j + 1] = static_cast<unsigned char>(255 - (m - k));
    cmyk[j + 2] = static_cast<unsigned char>(255 - (y - k));
    cmyk[j + 3] = static_cast<unsigned char>(255 - k);
  }
  return cmyk;
}

bool Write(const std::string& file, const Photo& p, std::uint32_t seed) {
  tjhandle tj = tjInitCompress();
  if (!tj) return false;
  const int components = p.kind == 1 ? 1 : 3;
  std::vector<std::uint8_t> samples = TestPicture::PhotoLike(p.width, p.height, components, seed);
  int format = components == 1 ? TJPF_GRAY : TJPF_RGB;
  int sampling = components == 1 ? TJSAMP_GRAY : TJSAMP_420;
  if (p.kind == 3) {
    samples = ToCmyk(samples);
    format = TJPF_CMYK;
    sampling = TJSAMP_444;
  }
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int flags = p.kind == 2 ? TJFLAG_PROGRESSIVE : 0;
  const bool made =
      tjCompress2(tj, samples.data(), p.width, 0, p.height, format, &jpeg, &size, sampling, 88, flags) == 0;
  if (!made) std::fprintf(stderr, "zel_demo_photos: %s: %s\n", p.name, tjGetErrorStr2(tj));
  bool written = false;
  if (made) {
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
      written = std::fwrite(jpeg, 1, size, f) == size;
      written = std::fclose(f) == 0 && written;
    }
    if (!written) std::fprintf(stderr, "zel_demo_photos: cannot write %s\n", file.c_str());
  }
  tjFree(jpeg);
  tjDestroy(tj);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zel_demo_photos FOLDER\n");
    return 2;
  }
  std::uint32_t seed = 1;
  for (const Photo& p : kPhotos)
    if (!Write(std::string(argv[1]) + "/" + p.name, p, seed++)) return 1;
  return 0;
}
