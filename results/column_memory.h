#pragma once
// Columns for a large file's values, sized once and written in place by several threads:
// their entries left uninitialised, large ones in huge pages.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace results {

// Memory for a large column: in huge pages where the system gives them on request, as
// numpy asks for its own large arrays (far fewer page faults when the rows are first
// written). Null when out of memory.
void* large_column_memory(std::size_t bytes) noexcept;

// Columns of at least this many bytes take large_column_memory.
inline constexpr std::size_t kLargeColumn = std::size_t{2} << 20;

// An allocator whose elements are left uninitialised when a vector is sized: the reader
// sizes its columns once and each thread writes its own rows, first touching their
// memory itself.
template <class T>
struct Uninitialised : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Uninitialised<U>;
  };
  Uninitialised() = default;
  template <class U>
  Uninitialised(const Uninitialised<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n < kLargeColumn / sizeof(T)) return std::allocator<T>::allocate(n);
    void* p = large_column_memory(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n < kLargeColumn / sizeof(T))
      std::allocator<T>::deallocate(p, n);
    else
      std::free(p);
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <class T>
using Column = std::vector<T, Uninitialised<T>>;

}  // namespace results
