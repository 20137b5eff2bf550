// Writes the benchmark picture as a binary PPM to the file named on the command line, for the
// scripts that time whole programs.
#include <cstdio>

#include "Photo.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_photo FILE.ppm\n");
    return 2;
  }
  const std::vector<std::uint8_t> rgb = BenchPhoto::MakeRGB();
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  std::fprintf(f, "P6\n%d %d\n255\n", BenchPhoto::kWidth, BenchPhoto::kHeight);
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
