// Finding files that moved between two states of a folder: a file that vanished in one place
// and one that appeared in another with the same size and time are taken to be the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/support/DateTime.h"

namespace tarnfox {

// What a vanished or new file is known by: names are not compared.
struct TFileStamp {
  int64_t Size = 0;
  TDateTime Time = 0;
};

// Pairs deleted files with added ones of the same size whose time differs by at most 1 s, or
// by one hour ± 1 s (exclusive) either way, as a daylight-saving change shifts every time.
// Each file is in at most one pair, and as many pairs are made as the tolerance allows.
// Deleted files choose in the order by size and then time, both descending (ties keep their
// order): each takes the first free one of the added files of its time within a second
// (latest first), then those an hour later, then those an hour earlier; a choice is only
// undone where that lets one more pair form. Returns (deleted index, added index) pairs.
std::vector<std::pair<size_t, size_t>> PairMovedFiles(const std::vector<TFileStamp>& deleted,
                                                      const std::vector<TFileStamp>& added);

}  // namespace tarnfox
