// The sub-commands of zeljpeg. Each takes the arguments after its name, raises UsageError for a
// malformed command line and any other exception for a failure, and returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace ZeljpegTool {

int RunDecode(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunEncode(const std::vector<std::string>& args);
int RunConvert(const std::vector<std::string>& args);

}  // namespace ZeljpegTool
