#include "core/support/Lists.h"

#include "core/support/Compare.h"

namespace tarnfox {

int TThreadStringList::Add(std::string line) {
  std::lock_guard guard(Mutex);
  Lines.push_back(std::move(line));
  return static_cast<int>(Lines.size()) - 1;
}

void TThreadStringList::Insert(int index, std::string line) {
  std::lock_guard guard(Mutex);
  const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), Lines.size());
  Lines.insert(Lines.begin() + static_cast<ptrdiff_t>(at), std::move(line));
}

void TThreadStringList::Delete(int index) {
  std::lock_guard guard(Mutex);
  if (index >= 0 && static_cast<size_t>(index) < Lines.size()) Lines.erase(Lines.begin() + index);
}

void TThreadStringList::Clear() {
  std::lock_guard guard(Mutex);
  Lines.clear();
}

int TThreadStringList::IndexOf(std::string_view line) const {
  std::lock_guard guard(Mutex);
  for (size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i] == line) return static_cast<int>(i);
  return -1;
}

int TThreadStringList::Count() const {
  std::lock_guard guard(Mutex);
  return static_cast<int>(Lines.size());
}

std::string TThreadStringList::Get(int index) const {
  std::lock_guard guard(Mutex);
  if (index < 0 || static_cast<size_t>(index) >= Lines.size()) return {};
  return Lines[static_cast<size_t>(index)];
}

void TThreadStringList::Sort() {
  std::lock_guard guard(Mutex);
  std::stable_sort(Lines.begin(), Lines.end(), [](const std::string& a, const std::string& b) {
    return CompareStringCI_101(a, b) < 0;
  });
}

std::string TThreadStringList::Text() const {
  std::lock_guard guard(Mutex);
  std::string text;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += Lines[i];
  }
  return text;
}

void TThreadStringList::SetText(std::string_view text) {
  // A byte loop: find_first_of would call memchr once per byte, and a scan sets a folder's
  // whole path here for every folder.
  const auto lineEnd = [&text](size_t start) {
    while (start < text.size() && text[start] != '\r' && text[start] != '\n') ++start;
    return start;
  };
  if (!text.empty() && lineEnd(0) == text.size()) {
    // One line, as a status text is: stored in place, without allocating once it has room.
    std::lock_guard guard(Mutex);
    Lines.resize(1);
    Lines[0].assign(text);
    return;
  }
  // Split outside the lock so that a reader waits only for the swap.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = lineEnd(start);
    lines.emplace_back(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  std::lock_guard guard(Mutex);
  Lines.swap(lines);
}

std::vector<std::string>& TThreadStringList::LockList() {
  Mutex.lock();
  return Lines;
}

void TThreadStringList::UnlockList() { Mutex.unlock(); }

}  // namespace tarnfox
