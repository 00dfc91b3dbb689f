// The program's arguments: which work this run does, and the unattended save target with
// its date placeholders.
#pragma once

#include <string>
#include <vector>

#include "core/platform/Platform.h"
#include "core/support/DateTime.h"

namespace tarnfox {

// Arguments numbered from 1, as the program received them. A switch is an argument equal to
// its name, with or without a leading "/"; a valued switch reads name=value or name:value.
class TCommandLine {
 public:
  explicit TCommandLine(std::vector<std::string> arguments) : Args(std::move(arguments)) {}

  int ParamCount() const { return static_cast<int>(Args.size()); }
  // Argument i (1-based); empty when there is none.
  std::string ParamStr(int i) const;
  // Number of the first argument equal to the switch (case-sensitive, "/" optional); -1.
  int ParamIdx(const std::string& name) const;
  bool IsParam(const std::string& name) const { return ParamIdx(name) != -1; }
  // Value of the first argument written name=value or name:value; empty when none.
  std::string GetParam(const std::string& name) const;
  // Whether the argument is one of the program's switches, bare or valued.
  static bool IsSwitch(const std::string& argument);

 private:
  std::vector<std::string> Args;
};

// Replaces the placeholders [d] [dd] [m] [mm] [yy] [yyyy] [hh] [ii] [ss] by parts of `date`.
std::string ParseDateString(const std::string& text, TDateTime date);

// ParseDateString with the base date of the "date" switch (yyyymmdd, yyyy-mm-dd or
// yyyy/mm/dd; else now) moved by the "dateoffset" switch (whole days). False with a message
// in *error for a malformed date or offset.
bool ParseDateStringCommandLine(const TCommandLine& commandLine, const std::string& text,
                                TDateTime now, std::string* result, std::string* error);

enum class TRunMode { None, Tree, Files, Folders };

struct TCommandLineDecision {
  TRunMode Mode = TRunMode::None;
  std::string A, B;                  // the paths the work is about, as given
  bool autoCompareMode = false;      // the command line chose the work of this run
  bool TreemapSwitch = false;
  std::string UnattendedSaveTarget;  // non-empty: scan A and save its snapshot, no window
  std::string Error;                 // a malformed date switch; nothing may run
};

// Decides the run's mode from the arguments.
TCommandLineDecision DecideRunMode(const TCommandLine& commandLine, TPlatform& platform,
                                   TDateTime now);

}  // namespace tarnfox
