// A disk that fills up part-way through a replacing write (TPlatform::OpenForReplace): the real
// writer receives the first `ByteBudget` bytes, then every write fails as a full disk does. With
// `FailClose` the bytes all fit but Close fails before anything is committed, as a failed flush
// to the disk would. Only paths containing `PathPart` are affected.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "core/platform/Platform.h"

namespace tarnfox::testing {

class TNoSpacePlatform : public TPlatformWrapper {
 public:
  explicit TNoSpacePlatform(std::string pathPart, size_t byteBudget = SIZE_MAX,
                            bool failClose = false)
      : TPlatformWrapper(TPlatform::Default()),
        PathPart(std::move(pathPart)),
        ByteBudget(byteBudget),
        FailClose(failClose) {}

  TStatus OpenForReplace(const std::string& path, std::unique_ptr<TWritableFile>* file) override {
    std::unique_ptr<TWritableFile> real;
    if (TStatus s = Target.OpenForReplace(path, &real); !s.ok()) return s;
    if (path.find(PathPart) == std::string::npos) {
      *file = std::move(real);
    } else {
      *file = std::make_unique<TFillingFile>(std::move(real), path, ByteBudget, FailClose);
    }
    return TStatus::Ok();
  }

  std::string PathPart;
  size_t ByteBudget;
  bool FailClose;

 private:
  class TFillingFile : public TWritableFile {
   public:
    TFillingFile(std::unique_ptr<TWritableFile> real, std::string path, size_t budget,
                 bool failClose)
        : Real(std::move(real)), Path(std::move(path)), Budget(budget), FailClose(failClose) {}
    TStatus Write(const void* data, size_t size) override {
      const size_t fits = std::min(size, Budget);
      Budget -= fits;
      if (fits > 0) {
        if (TStatus s = Real->Write(data, fits); !s.ok()) return s;
      }
      if (fits < size) return TStatus::FromErrno(ENOSPC, "write", Path);
      return TStatus::Ok();
    }
    // The real writer is not closed on failure: dropping it unclosed must discard its work.
    TStatus Close() override {
      if (FailClose) return TStatus::FromErrno(ENOSPC, "write", Path);
      return Real->Close();
    }

   private:
    std::unique_ptr<TWritableFile> Real;
    const std::string Path;
    size_t Budget;
    const bool FailClose;
  };
};

}  // namespace tarnfox::testing
