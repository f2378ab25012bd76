#pragma once
// What a field or a cell of an export holds, in the codes and names gstcalc gives its
// status arrays: a value, DREVOK's marker, asterisks, a lower bound, a line the program
// does not write, a grid cell without a site.
#include <cstdint>
#include <span>
#include <string>

#include "tables/description.h"
#include "tables/value_kind.h"

namespace plot {

enum class FieldStatus : std::uint8_t {
  value = 0,
  no_crossing_searched = static_cast<std::uint8_t>(tables::ValueKind::marker),
  value_too_large = 2,
  lower_bound = static_cast<std::uint8_t>(tables::ValueKind::lower_bound),
  not_written = static_cast<std::uint8_t>(tables::ValueKind::not_written),
  no_site = 5,
};

// The status's name in flag_meanings and status fields.
inline const char* status_name(FieldStatus s) {
  switch (s) {
    case FieldStatus::value: return "value";
    case FieldStatus::no_crossing_searched: return "no_crossing_searched";
    case FieldStatus::value_too_large: return "value_too_large";
    case FieldStatus::lower_bound: return "lower_bound";
    case FieldStatus::not_written: return "not_written";
    case FieldStatus::no_site: return "no_site";
  }
  return "";
}

// A program whose columns can hold the marker searches a curve (DREVOK): its values can
// be the marker or a lower bound. The other (FANLIR) writes no line where it finds none.
inline bool searches_curves(const tables::Description& program) {
  for (const tables::ResultColumn& c : program.columns)
    if (c.marked) return true;
  return false;
}

// The codes a status of the program's values can take, in order, as gstcalc lists them;
// a grid's cells can also hold no site.
inline std::span<const FieldStatus> status_codes(const tables::Description& program, bool grid) {
  using enum FieldStatus;
  static constexpr FieldStatus searched[] = {value, no_crossing_searched, value_too_large, lower_bound, no_site};
  static constexpr FieldStatus interpolated[] = {value, value_too_large, not_written, no_site};
  const std::span<const FieldStatus> all =
      searches_curves(program) ? std::span<const FieldStatus>(searched) : std::span<const FieldStatus>(interpolated);
  return grid ? all : all.first(all.size() - 1);
}

// What a status read from a result file alone cannot say (as gstcalc's status_note).
inline const char* result_file_status_note(const tables::Description& program) {
  return searches_curves(program)
             ? "a result file alone cannot tell a lower bound from a level: status 0 (value) may be either; "
               "gstcalc.return_levels on the tables tells them apart (3, lower_bound)"
             : "the lines a result file does not hold (status 4, not_written) are not in it";
}

}  // namespace plot
