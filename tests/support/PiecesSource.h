// A text source that hands out a text in pieces of a fixed size and then ends, complete or
// with a given failure: the splits a file or an inflater may make, chosen by the test.
#pragma once

#include <string>
#include <utility>

#include "core/snapshot/TextSources.h"

namespace tarnfox::testing {

class TPiecesSource final : public TTextSource {
 public:
  TPiecesSource(std::string text, size_t pieceSize, TStatus end = TStatus::Ok())
      : Text(std::move(text)), PieceSize(pieceSize), End(std::move(end)) {}
  bool ReadPiece(std::string* text) override {
    if (At >= Text.size()) {
      Ended = true;
      return false;
    }
    text->append(Text, At, PieceSize);
    At += PieceSize;
    return true;
  }
  TStatus Status() const override { return Ended ? End : TStatus::Ok(); }

 private:
  std::string Text;
  size_t PieceSize;
  TStatus End;
  size_t At = 0;
  bool Ended = false;
};

}  // namespace tarnfox::testing
