// Running zeldesign, and the sqlite3 shell as the oracle of what a database holds, for the suites
// of the design-time host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.hpp"

namespace DesignHostRun {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

inline Result Zeldesign(const std::vector<std::string>& args) {
  TestSupport::TempDir dir;
  std::string command = TestSupport::ShellQuote(ZELDESIGN_PROGRAM);
  for (const std::string& a : args) command += " " + TestSupport::ShellQuote(a);
  command += " 2>" + TestSupport::ShellQuote(dir.File("stderr")) + " </dev/null";
  Result r;
  r.status = TestSupport::Run(command, &r.out);
  const TestSupport::Bytes err = TestSupport::ReadFile(dir.File("stderr"));
  r.err.assign(err.begin(), err.end());
  return r;
}

// The sqlite3 shell's answer to `sql` on `database`.
inline std::string Sqlite(const std::string& database, const std::string& sql) {
  std::string out;
  EXPECT_EQ(TestSupport::Run("sqlite3 " + TestSupport::ShellQuote(database) + " " + TestSupport::ShellQuote(sql), &out),
            0)
      << sql;
  return out;
}

}  // namespace DesignHostRun
