// Decodes a JPEG file with the package's file decompressor and writes the pixels as a binary PPM,
// top row first, so that the result compares byte for byte with `djpeg -ppm`.
//   zeljpgc4_consumer INPUT.jpg OUTPUT.ppm
//   zeljpgc4_consumer --resource OUTPUT.ppm    the JPEG embedded as resource JPEG/PHOTO (CMake build)
#include <Zeljpgc4/Zeljpeg.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

using namespace ZelPlatform;

namespace {

// Owns a global memory block and keeps it locked.
class LockedBlock {
 public:
  explicit LockedBlock(Windows::HGLOBAL handle) : FHandle(handle), FData(Windows::GlobalLock(handle)) {}
  ~LockedBlock() {
    Windows::GlobalUnlock(FHandle);
    Windows::GlobalFree(FHandle);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  const unsigned char* Data() const { return static_cast<const unsigned char*>(FData); }

 private:
  Windows::HGLOBAL FHandle;
  void* FData;
};

void WritePPM(const std::string& fileName, const Windows::BITMAPINFOHEADER& header, const unsigned char* bits) {
  const long width = header.biWidth;
  const long height = header.biHeight;
  const long stride = (width * 3 + 3) / 4 * 4;
  std::ofstream out(fileName, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  std::string row(static_cast<std::size_t>(width) * 3, '\0');
  for (long y = height - 1; y >= 0; --y) {  // the DIB is stored bottom row first, as BGR
    const unsigned char* pixel = bits + y * stride;
    for (long x = 0; x < width; ++x, pixel += 3) {
      row[static_cast<std::size_t>(x) * 3] = static_cast<char>(pixel[2]);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>(pixel[1]);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>(pixel[0]);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  if (!out.flush()) throw SysUtils::Exception("Cannot write " + fileName);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zeljpgc4_consumer INPUT.jpg|--resource OUTPUT.ppm\n", stderr);
    return 2;
  }
  try {
    std::unique_ptr<Classes::TStream> in;
    if (std::string(argv[1]) == "--resource")
      in = std::make_unique<Classes::TResourceStream>(Classes::HInstance(), "PHOTO", "JPEG");
    else
      in = std::make_unique<Classes::TFileStream>(argv[1], Classes::fmOpenRead);
    Zeljpeg::TJPEGFileDecompressor decompressor(nullptr);
    Windows::BITMAPINFO info{};
    Windows::HGLOBAL bits = 0;
    decompressor.ReadDIBitmapFromStream(in.get(), info, Zeljpeg::jp24bit, bits);
    const LockedBlock block(bits);
    WritePPM(argv[2], info.bmiHeader, block.Data());
  } catch (const SysUtils::Exception& e) {
    std::fprintf(stderr, "zeljpgc4_consumer: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
