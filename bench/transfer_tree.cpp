// transfer_tree copy|move SOURCE DESTINATION: copies or moves SOURCE into the folder
// DESTINATION as the file-operations panel does (same planning, same worker), without a window.
// Every conflict is answered "skip". Prints the files transferred; exit 1 when any failed.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/fileops/Transfer.h"

using namespace tarnfox;

namespace {

class TStderrUserInterface : public IUserInterface {
 public:
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void PopupMsg(const std::string&) override {}
  void AddErrorLine(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "copy") != 0 && std::strcmp(argv[1], "move") != 0)) {
    std::fputs("usage: transfer_tree copy|move SOURCE DESTINATION\n", stderr);
    return 2;
  }
  TPlatform& platform = TPlatform::Default();
  const TTransferKind kind = std::strcmp(argv[1], "copy") == 0 ? TTransferKind::Copy : TTransferKind::Move;
  TTransferPlan plan = PlanTransfer(platform, kind, {argv[2]}, argv[3]);
  for (TTransferConflict& conflict : plan.Conflicts) conflict.Choice = TConflictChoice::Skip;
  TScanControl control;
  TTransferProgress progress;
  TStderrUserInterface ui;
  const TTransferResult result = RunTransfer(platform, plan, control, progress, ui);
  std::printf("%lld files transferred, %lld skipped, %lld failed\n",
              static_cast<long long>(result.Transferred), static_cast<long long>(result.Skipped),
              static_cast<long long>(result.Failed));
  return result.Failed == 0 ? 0 : 1;
}
