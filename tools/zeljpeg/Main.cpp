// zeljpeg: JPEG to Windows bitmap files and back, pictures of any kind to either, and a summary of
// a JPEG file's header.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "CommandLine.hpp"
#include "Commands.hpp"
#include "Dialogs.hpp"
#include "SysUtils.hpp"

using namespace ZeljpegTool;

namespace {

int UsageFailure(const std::string& message) {
  std::fprintf(stderr, "zeljpeg: %s\n\n%s", message.c_str(), UsageText());
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "zeljpeg: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Anything the components would show in a dialog goes to standard error.
  Dialogs::SetMessageDlgHandler([](const std::string& msg, Dialogs::TMsgDlgType type, Dialogs::TMsgDlgButtons, long) {
    std::fprintf(stderr, "zeljpeg: %s%s\n", type == Dialogs::mtWarning ? "warning: " : "", msg.c_str());
    return Dialogs::mrOk;
  });
  Dialogs::SetMessageBoxHandler([](const std::string& text, const std::string&) {
    std::fprintf(stderr, "zeljpeg: %s\n", text.c_str());
  });

  if (argc < 2) return UsageFailure("missing command");
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(UsageText(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  try {
    if (command == "decode") return RunDecode(args);
    if (command == "info") return RunInfo(args);
    if (command == "encode") return RunEncode(args);
    if (command == "convert") return RunConvert(args);
    return UsageFailure("unknown command '" + command + "'");
  } catch (const UsageError& e) {
    return UsageFailure(e.what());
  } catch (const SysUtils::Exception& e) {
    return Failure(e.Message());
  } catch (const std::bad_alloc&) {
    return Failure("Out of memory");
  } catch (const std::exception& e) {
    return Failure(e.what());
  }
}
