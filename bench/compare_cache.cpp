// compare_cache [LINES]: adds LINES pairs (default 1,000,000) to a comparison cache in a scratch
// folder, in an order unlike the sorted one, then saves, reloads and looks every pair up. Prints
// the time of each step; insertion must stay far from quadratic.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/duplicates/CompareCache.h"
#include "core/platform/Platform.h"

using namespace tarnfox;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string PathOf(long i) {
  // Scrambled so that successive additions land all over the sorted list.
  const unsigned long h = (static_cast<unsigned long>(i) * 2654435761UL) % 1000003UL;
  return "/home/user/Photos/Holiday " + std::to_string(h % 977) + "/IMG_" + std::to_string(h) +
         "_" + std::to_string(i) + ".jpg";
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  char folder[] = "/tmp/tarnfox-cache-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  TPlatform& platform = TPlatform::Default();
  const TCacheTime time = TFileTime{1700000000, 123000000};

  auto start = std::chrono::steady_clock::now();
  {
    TCompareCache cache(platform, folder);
    for (long i = 0; i < lines; ++i)
      cache.AddCompareCacheLine(PathOf(i), PathOf(i) + ".bak", FC_IDENTICAL, time, time);
    std::printf("add %ld lines      %.3f s\n", lines, Seconds(start));
    start = std::chrono::steady_clock::now();
    if (!cache.SaveCompareCache().ok()) return 1;
    std::printf("save              %.3f s\n", Seconds(start));
  }
  start = std::chrono::steady_clock::now();
  TCompareCache cache(platform, folder);
  if (!cache.LoadCompareCache().ok()) return 1;
  std::printf("load              %.3f s\n", Seconds(start));
  start = std::chrono::steady_clock::now();
  long hits = 0;
  for (long i = 0; i < lines; ++i)
    hits += cache.CompareFilesFromCache(PathOf(i) + ".bak", PathOf(i), time, time) == FC_IDENTICAL;
  std::printf("look up %ld pairs  %.3f s (%ld hits)\n", lines, Seconds(start), hits);
  std::remove((std::string(folder) + "/" + kCompareCacheIdenticalName).c_str());
  std::remove((std::string(folder) + "/" + kCompareCacheLooseName).c_str());
  ::rmdir(folder);
  return hits == lines ? 0 : 1;
}
