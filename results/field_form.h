#pragma once
// The form a layout writes a value in, and where a field's text first departs from it.
#include <cstddef>
#include <string_view>

namespace results {

// What a field's text is against the written form.
struct FieldForm {
  enum class Kind { number, stars, broken };
  Kind kind = Kind::number;
  std::size_t at = 0;              // broken: the first offset into the field that breaks the form;
                                   // number: where the number starts, at its sign or first digit
  const char* expected = nullptr;  // broken: what the form has there
};

// The field (its whole width) against the form a fixed field with `decimals` decimals is
// written in: blanks, an optional '-', digits, the point in the column the decimals put it
// in (a digit in front of it when there are no decimals), then exactly the decimals; or
// asterisks across the field (a value too wide for it). Nothing else: no '+', no
// exponent, no point elsewhere. Precondition: decimals < field.size().
FieldForm field_form(std::string_view field, std::size_t decimals) noexcept;

}  // namespace results
