// zeljpeg: JPEG to Windows bitmap files and back, pictures of any kind to either, and a summary of
// a JPEG file's header.
#include <cstdio>
#include <string>

#include "CommandLine.hpp"
#include "ConsoleDialogs.hpp"

int main(int argc, char** argv) {
  ZelTools::ShowDialogsOnStandardError("zeljpeg");
  return ZeljpegTool::RunCommandLine(argc, argv);
}
