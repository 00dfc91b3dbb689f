// The real platform with the desktop's data folder, and so the Trash, inside a test's own
// folder: what tests move to the Trash never reaches the user's.
#pragma once

#include <string>
#include <utility>

#include "core/platform/Platform.h"

namespace tarnfox::testing {

class TOwnTrashPlatform : public TPlatformWrapper {
 public:
  // The Trash is `dataHome`/Trash.
  explicit TOwnTrashPlatform(std::string dataHome)
      : TPlatformWrapper(TPlatform::Default()), DataHome(std::move(dataHome)) {}
  std::string GetEnv(const std::string& name) override {
    return name == "XDG_DATA_HOME" ? DataHome : TPlatformWrapper::GetEnv(name);
  }

 private:
  std::string DataHome;
};

}  // namespace tarnfox::testing
