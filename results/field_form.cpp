/*
 * Matches a field's text from left to right against the one form a layout writes and reports the
 * first offset that departs from it.
 */
#include "results/field_form.h"

#include <cassert>

#include "io/decimal_to_float.h"

namespace results {
namespace {

FieldForm broken(std::size_t at, const char* expected) { return {FieldForm::Kind::broken, at, expected}; }

}  // namespace

FieldForm field_form(std::string_view field, std::size_t decimals) noexcept {
  assert(decimals < field.size());
  if (field.front() == '*') {
    const std::size_t k = field.find_first_not_of('*');
    return k == std::string_view::npos ? FieldForm{FieldForm::Kind::stars} : broken(k, "an asterisk");
  }
  // Width 8 with 3 decimals puts the point at offset 4; the precondition keeps this from wrapping.
  const std::size_t point = field.size() - 1 - decimals;
  std::size_t k = 0;
  while (k < point && field[k] == ' ') ++k;
  const std::size_t number = k;  // where the number starts: its sign or its first digit
  if (k < point && field[k] == '-') ++k;
  const std::size_t digits = k;
  while (k < point && io::decimal::is_digit(field[k])) ++k;
  // Until a sign or digit is taken, a blank or '-' could still stand here; after that only a digit
  // can.
  if (k < point) return broken(k, k == number ? "a blank, '-' or a digit" : "a digit");
  // With decimals, blanks or a sign may run straight up to the point.
  if (decimals == 0 && k == digits) return broken(point == 0 ? 0 : point - 1, "a digit");
  if (field[point] != '.') return broken(point, "the point");
  for (k = point + 1; k < field.size(); ++k)
    if (!io::decimal::is_digit(field[k])) return broken(k, "a digit");
  return {FieldForm::Kind::number, number};
}

}  // namespace results
