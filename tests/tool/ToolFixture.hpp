// Running the built zeljpeg program and comparing what it writes with the reference tools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.hpp"

namespace ToolFixture {

using TestSupport::Bytes;

struct Result {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs zeljpeg with `args` (already quoted for the shell), standard input from `stdinFile` when
// given (else empty), through a pipe.
Result Zeljpeg(const std::string& args, const std::string& stdinFile = "");

// Runs a reference tool command line; throws when it fails.
void MustRun(const std::string& command);

// Compares every pixel's colour of two bitmap files; an empty string when they agree, else a
// description of the first difference.
std::string SameColours(const TestSupport::BitmapFile& ours, const TestSupport::BitmapFile& reference);

// Compares the indices of a 64-level grey bitmap file with the grey samples of `grey` shifted right
// by 2; an empty string when they agree.
std::string SameGreyIndices(const TestSupport::BitmapFile& ours, const TestSupport::Image& grey);

// The names of the entries of a folder, sorted.
std::string Listing(const std::string& folder);

// A 24-bit bitmap file of `image` (RGB samples, top row first).
Bytes Bitmap24(const TestSupport::Image& image);
// A palette bitmap file (1, 4 or 8 bits) with `palette` (red, green, blue triples) and one index per
// pixel, top row first.
Bytes PaletteBitmap(int bitCount, int width, int height, const std::vector<std::array<std::uint8_t, 3>>& palette,
                    const std::vector<std::uint8_t>& indices);
// A bitmap file of `bitCount` bits per pixel whose rows hold a simple pattern (16 and 32 bits).
Bytes PatternBitmap(int bitCount, int width, int height);
// An enhanced metafile of 200 x 150 pixels: `fills` rectangles over the whole picture and one
// polygon of `points` points.
Bytes HostileMetafile(int fills, int points);

}  // namespace ToolFixture
