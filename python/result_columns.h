#pragma once
// A result file of either program read into columns with gst-plot's own line checks.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "plot/result_line.h"

namespace gstpy {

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

struct ResultColumns {
  plot::ResultKind kind = plot::ResultKind::levels;
  int count = 0;                               // columns: 5 (levels) or 3 (periods)
  std::array<Column<float>, 5> value;          // NaN in a field of asterisks
  std::array<Column<std::uint8_t>, 5> stars;   // 1 for a field of asterisks
  std::array<Column<std::uint8_t>, 5> marker;  // 1 for DREVOK's marker 1.0; B, BL and BR of levels only
  std::array<Column<std::uint8_t>, 5> missing;  // stars or marker: the entry holds no value
};

// Whether column i of the kind can hold DREVOK's marker.
inline bool has_marker(plot::ResultKind kind, std::size_t i) { return kind == plot::ResultKind::levels && i >= 2; }

// Reads the whole file, its lines parsed by several threads for a large file. A file
// gst-plot rejects throws a tools::RunFailure with gst-plot's file, line and message.
ResultColumns read_result_columns(const std::string& path);

}  // namespace gstpy
