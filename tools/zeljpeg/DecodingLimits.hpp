// The limits against hostile pictures on zeljpeg's command line, defined once for every command:
// which commands take them (those that read a picture or JPEG data, from a file or a record), their
// options (the programs' shared ones, with their defaults), and their values, set process-wide
// before the command runs so that every decoder, loader and metafile playback of the command counts
// them, and the refusals name the options.
#pragma once

#include <string>

#include "CommandLine.hpp"
#include "ToolOptions.hpp"

namespace ZeljpegTool {

// Whether the command reads pictures and so takes the limits: decode, encode, convert, transform,
// import, show, set, rotate and report. (info reads a header alone; list, export, delete and copy
// hand images on byte for byte.)
bool TakesDecodingLimits(const std::string& command);

// `run`, the run of `command` named `name`: for a command that takes the limits, their options are
// declared on `command` and the run sets them process-wide first.
CommandRun WithDecodingLimits(const std::string& name, CLI::App& command, CommandRun run);

// The limits the command line gave (the defaults before it is parsed).
const ToolOptions::PictureLimits& DecodingLimits();

}  // namespace ZeljpegTool
