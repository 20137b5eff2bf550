// zeljpeg: JPEG to Windows bitmap files and back, pictures of any kind to either, and a summary of
// a JPEG file's header.
#include <cstdio>
#include <string>

#include "CommandLine.hpp"
#include "Dialogs.hpp"

int main(int argc, char** argv) {
  // Anything the components would show in a dialog goes to standard error.
  Dialogs::SetMessageDlgHandler([](const std::string& msg, Dialogs::TMsgDlgType type, Dialogs::TMsgDlgButtons, long) {
    std::fprintf(stderr, "zeljpeg: %s%s\n", type == Dialogs::mtWarning ? "warning: " : "", msg.c_str());
    return Dialogs::mrOk;
  });
  Dialogs::SetMessageBoxHandler(
      [](const std::string& text, const std::string&) { std::fprintf(stderr, "zeljpeg: %s\n", text.c_str()); });
  return ZeljpegTool::RunCommandLine(argc, argv);
}
