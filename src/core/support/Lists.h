// Lists that carry their own lock.
//
// TListX (items referenced, not owned) and TObjectListX (items owned) are plain vectors plus one
// mutex. Their operations do not lock by themselves, except LockAndAdd: a caller that shares a
// list between threads brackets its work with LockList/UnlockList (or a std::lock_guard on the
// list). TThreadStringList, by contrast, locks inside every operation.
//
// Sorting takes a comparison returning -1, 0 or 1 (the routines of Compare.h) and uses a merge
// sort: std::sort may run past the ends of the vector when a comparison is not a strict weak
// order, as CompareSingle is not once a NaN takes part.
#pragma once

#include <algorithm>
#include <cassert>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarnfox {

namespace lists_detail {

template <class T>
T* Pointer(T* item) {
  return item;
}
template <class T>
T* Pointer(const std::unique_ptr<T>& item) {
  return item.get();
}

// The shared body of TListX and TObjectListX; `Slot` is T* or std::unique_ptr<T>.
template <class T, class Slot>
class TLockableList {
 public:
  TLockableList() = default;
  TLockableList(const TLockableList&) = delete;
  TLockableList& operator=(const TLockableList&) = delete;

  // REQUIRES: the calling thread does not hold the lock already.
  void LockList() { Mutex.lock(); }
  void UnlockList() { Mutex.unlock(); }
  // For std::lock_guard.
  void lock() { LockList(); }
  void unlock() { UnlockList(); }

  int Count() const { return static_cast<int>(Items.size()); }
  // REQUIRES: 0 <= index < Count().
  T* operator[](int index) const {
    assert(index >= 0 && index < Count());
    return Pointer(Items[static_cast<size_t>(index)]);
  }
  // The position of the item (by identity), or -1.
  int IndexOf(const T* item) const {
    for (size_t i = 0; i < Items.size(); ++i)
      if (Pointer(Items[i]) == item) return static_cast<int>(i);
    return -1;
  }
  void Reserve(int count) { Items.reserve(static_cast<size_t>(std::max(count, 0))); }

  auto begin() const { return Items.begin(); }
  auto end() const { return Items.end(); }

  // Orders the items by compare(T*, T*) returning -1, 0 or 1. Items that compare equal keep
  // their order; callers must not rely on it.
  template <class Compare>
  void Sort(Compare compare) {
    std::stable_sort(Items.begin(), Items.end(), [&compare](const Slot& x, const Slot& y) {
      return compare(Pointer(x), Pointer(y)) < 0;
    });
  }
  template <class Compare>
  void SortX(Compare compare) {
    Sort(compare);
  }

 protected:
  std::vector<Slot> Items;
  std::mutex Mutex;
};

}  // namespace lists_detail

// A typed list of items owned elsewhere. 64 bytes for an empty list.
template <class T>
class TListX : public lists_detail::TLockableList<T, T*> {
 public:
  // Returns the new item's index.
  int Add(T* item) {
    this->Items.push_back(item);
    return this->Count() - 1;
  }
  // Add under the list's lock. REQUIRES: the calling thread does not hold it.
  int LockAndAdd(T* item) {
    std::lock_guard guard(this->Mutex);
    return Add(item);
  }
  // REQUIRES: 0 <= index < Count().
  void Delete(int index) {
    assert(index >= 0 && index < this->Count());
    this->Items.erase(this->Items.begin() + index);
  }
  void Clear() { this->Items.clear(); }
};

// A typed list that owns its items: Delete, Clear and the list's end destroy them.
template <class T>
class TObjectListX : public lists_detail::TLockableList<T, std::unique_ptr<T>> {
 public:
  int Add(std::unique_ptr<T> item) {
    this->Items.push_back(std::move(item));
    return this->Count() - 1;
  }
  // Add under the list's lock. REQUIRES: the calling thread does not hold it.
  int LockAndAdd(std::unique_ptr<T> item) {
    std::lock_guard guard(this->Mutex);
    return Add(std::move(item));
  }
  // REQUIRES: 0 <= index < Count().
  void Delete(int index) {
    assert(index >= 0 && index < this->Count());
    this->Items.erase(this->Items.begin() + index);
  }
  void Clear() { this->Items.clear(); }
};

// Lines of text shared between threads, for example a worker's status text that the GUI thread
// shows. Every operation holds the list's lock for its own duration; LockList/UnlockList hold
// it over several steps, and the holder may still call every operation. Indexes out of range
// are not errors, because another thread may have changed the list since the caller counted:
// Get gives an empty text, Delete does nothing, Insert appends.
class TThreadStringList {
 public:
  int Add(std::string line);
  void Insert(int index, std::string line);
  void Delete(int index);
  void Clear();
  // Exact (case-sensitive) search; -1 when absent.
  int IndexOf(std::string_view line) const;
  int Count() const;
  std::string Get(int index) const;
  // Case-insensitive order (CompareStringCI_101).
  void Sort();

  // The lines joined by "\n", without a final newline.
  std::string Text() const;
  // Replaces every line at once by the lines of `text`, split at "\n", "\r\n" or "\r"; a final
  // line break does not start another line.
  void SetText(std::string_view text);

  // Locks the list and gives direct access to its lines until UnlockList.
  std::vector<std::string>& LockList();
  void UnlockList();

 private:
  mutable std::recursive_mutex Mutex;
  std::vector<std::string> Lines;
};

}  // namespace tarnfox
