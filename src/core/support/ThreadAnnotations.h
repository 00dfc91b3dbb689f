// Clang's thread-safety analysis (-Wthread-safety): which mutex guards which member, which
// function needs it held. ./test builds the core once with clang so that a member read without
// its lock fails the build. Other compilers see plain code.
//
// The standard mutexes carry no annotations, so classes that annotate their members lock a
// TMutex through a TMutexLock.
#pragma once

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define TARNFOX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TARNFOX_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TARNFOX_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TARNFOX_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TARNFOX_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) TARNFOX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TARNFOX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TARNFOX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) TARNFOX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define REQUIRES_SHARED(...) TARNFOX_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) TARNFOX_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) TARNFOX_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))

namespace tarnfox {

class CAPABILITY("mutex") TMutex {
 public:
  void lock() ACQUIRE() { Native.lock(); }
  void unlock() RELEASE() { Native.unlock(); }

 private:
  friend class TMutexLock;
  std::mutex Native;
};

// Holds a TMutex from construction to destruction or Unlock.
class SCOPED_CAPABILITY TMutexLock {
 public:
  explicit TMutexLock(TMutex& mutex) ACQUIRE(mutex) : Lock(mutex.Native) {}
  ~TMutexLock() RELEASE() {}
  TMutexLock(const TMutexLock&) = delete;
  TMutexLock& operator=(const TMutexLock&) = delete;

  // Waits on `changed` until `ready()` holds; the mutex is released while waiting and held
  // again when this returns. `ready` runs with the mutex held.
  template <typename TReady>
  void Wait(std::condition_variable& changed, TReady ready) {
    changed.wait(Lock, ready);
  }
  // Like Wait, giving up after `timeout`; returns what `ready()` last returned.
  template <typename TDuration, typename TReady>
  bool WaitFor(std::condition_variable& changed, TDuration timeout, TReady ready) {
    return changed.wait_for(Lock, timeout, ready);
  }
  // Releases the mutex early (before notifying, say).
  void Unlock() RELEASE() { Lock.unlock(); }

 private:
  std::unique_lock<std::mutex> Lock;
};

// A mutex that many readers may hold at once: for data that is read far more often than it is
// changed, by threads that would otherwise queue for it on every read.
class CAPABILITY("shared mutex") TSharedMutex {
 public:
  void lock() ACQUIRE() { Native.lock(); }
  void unlock() RELEASE() { Native.unlock(); }
  void lock_shared() ACQUIRE_SHARED() { Native.lock_shared(); }
  void unlock_shared() RELEASE_SHARED() { Native.unlock_shared(); }

 private:
  std::shared_mutex Native;
};

class SCOPED_CAPABILITY TWriterLock {
 public:
  explicit TWriterLock(TSharedMutex& mutex) ACQUIRE(mutex) : Mutex(mutex) { Mutex.lock(); }
  ~TWriterLock() RELEASE() { Mutex.unlock(); }
  TWriterLock(const TWriterLock&) = delete;
  TWriterLock& operator=(const TWriterLock&) = delete;

 private:
  TSharedMutex& Mutex;
};

class SCOPED_CAPABILITY TReaderLock {
 public:
  explicit TReaderLock(TSharedMutex& mutex) ACQUIRE_SHARED(mutex) : Mutex(mutex) {
    Mutex.lock_shared();
  }
  ~TReaderLock() RELEASE() { Mutex.unlock_shared(); }
  TReaderLock(const TReaderLock&) = delete;
  TReaderLock& operator=(const TReaderLock&) = delete;

 private:
  TSharedMutex& Mutex;
};

}  // namespace tarnfox
