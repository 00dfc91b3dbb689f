// File-name masks of the file list scanner: "*" matches any run of characters (none too), "?"
// exactly one character (a whole UTF-8 sequence), the letters A to Z either case, every other
// character only itself. "*.*" has no special meaning: it needs a dot in the name.
#pragma once

#include <string>
#include <string_view>

namespace tarnfox {

class TWildcardMask {
 public:
  explicit TWildcardMask(std::string pattern) : Pattern(std::move(pattern)) {}
  // Whether the whole of `name` matches. Thread-safe.
  bool Matches(std::string_view name) const;
  const std::string& Text() const { return Pattern; }

 private:
  std::string Pattern;
};

}  // namespace tarnfox
