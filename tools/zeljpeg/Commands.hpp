// The commands of zeljpeg, one file each. Each declares its options and arguments on its CLI11
// command and returns its run (see Command in CommandLine.hpp); the run raises UsageError for a
// malformed command line and any other exception for a failure.
#pragma once

#include "CommandLine.hpp"

namespace ZeljpegTool {

CommandRun DefineDecode(CLI::App& command);
CommandRun DefineInfo(CLI::App& command);
CommandRun DefineEncode(CLI::App& command);
CommandRun DefineConvert(CLI::App& command);
CommandRun DefineTransform(CLI::App& command);
// The catalogue commands, over a table of a SQLite database.
CommandRun DefineImport(CLI::App& command);
CommandRun DefineShow(CLI::App& command);
CommandRun DefineSet(CLI::App& command);
CommandRun DefineReport(CLI::App& command);
CommandRun DefineRotate(CLI::App& command);
CommandRun DefineList(CLI::App& command);
CommandRun DefineExport(CLI::App& command);
CommandRun DefineDelete(CLI::App& command);
CommandRun DefineCopy(CLI::App& command);

}  // namespace ZeljpegTool
