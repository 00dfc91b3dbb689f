// Runs a built program as a user's shell would, for tests of the command line: its exit code and
// what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/Fixture.h"

namespace tarnfox::testing {

struct TProgramRun {
  int ExitCode;
  std::string Out, Err;
};

// `text` in single quotes for the shell, inner quotes escaped.
inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs `program` in `folder` with `arguments` (a shell text, quoted by the caller) and no
// input; what it prints is kept in files of `folder`. `prefix` goes before the program, as an
// environment change ("env -u DISPLAY ").
inline TProgramRun RunProgram(const std::string& folder, const std::string& program,
                              const std::string& arguments, const std::string& prefix = "") {
  const std::string out = folder + "/stdout", err = folder + "/stderr";
  const std::string command = "cd " + ShellQuote(folder) + " && " + prefix + ShellQuote(program) +
                              " " + arguments + " > " + ShellQuote(out) + " 2> " +
                              ShellQuote(err) + " < /dev/null";
  const int status = std::system(command.c_str());
  return {WEXITSTATUS(status), ReadFileBytes(out), ReadFileBytes(err)};
}

}  // namespace tarnfox::testing
