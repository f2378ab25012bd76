#include "io/free_format_reader.h"

#include <cstdint>

#include "io/decimal_to_float.h"
#include "io/record_read.h"
#include "io/repeat_count.h"

namespace io {
namespace {

enum class Sep { blank, comma, slash };

// The read state of one free-format read over the records of one connection.
class FreeFormatRead {
 public:
  FreeFormatRead(Connection& c, bool eof_branch) : c_(c), eof_branch_(eof_branch) {}

  // Runs the read; false when it met end of file with a branch.
  bool run(std::span<float* const> vars) {
    for (float* var : vars) {
      if (last_sep_ == Sep::slash && repeat_ == 0) continue;
      if (!take_value()) return false;
      if (!prev_null_) *var = prev_value_;
    }
    if (!record_ended_ && !have_record_) return fetch();  // an empty list skips one record
    return true;
  }

 private:
  bool fetch() {
    if (!next_record_or_eof(c_, rec_, eof_branch_)) return false;
    pos_ = 0;
    have_record_ = true;
    return true;
  }

  // The next value into prev_null_ / prev_value_; false at end of file with a branch.
  bool take_value() {
    if (repeat_ > 0) {
      --repeat_;
      return true;
    }
    record_ended_ = false;
    bool count_given = false;
    std::size_t start = 0;
    bool empty = true;
    for (;;) {
      if (!have_record_ && !fetch()) return false;
      if (pos_ == rec_.size()) {  // the record end
        have_record_ = false;
        if (empty && !count_given) continue;
        record_ended_ = true;
        last_sep_ = Sep::blank;
        return end_value(start, rec_.size(), empty);
      }
      std::size_t at = pos_++;
      switch (rec_[at]) {
        case ' ':
        case '\t':
          if (empty && !count_given) continue;
          last_sep_ = Sep::blank;
          return end_value(start, at, empty);
        case ',':
          if (empty && last_sep_ == Sep::blank && !count_given) {
            last_sep_ = Sep::comma;
            continue;
          }
          last_sep_ = Sep::comma;
          return end_value(start, at, empty);
        case '/':
          last_sep_ = Sep::slash;
          return end_value(start, at, empty);
        case '*': {
          if (count_given) fail(err::repeat_twice);
          std::int32_t r = 0;
          std::string_view text = empty ? std::string_view() : rec_.substr(start, at - start);
          switch (parse_repeat_count(text, r)) {
            case CountStatus::ok: break;
            case CountStatus::below_one: fail(err::repeat_below_one);
            case CountStatus::not_integer: fail(err::repeat_not_integer);
            case CountStatus::too_large: fail(err::repeat_too_large);
          }
          repeat_ = r - 1;
          count_given = true;
          empty = true;
          continue;
        }
        case '\'':
        case '(':
          if (empty) fail(err::not_a_real);
          continue;
        default:
          if (empty) {
            start = at;
            empty = false;
          }
          continue;
      }
    }
  }

  // Ends the value text rec_[start, end): a null value when empty, else its number.
  bool end_value(std::size_t start, std::size_t end, bool empty) {
    prev_null_ = empty;
    if (empty) return true;
    switch (decimal_to_float(rec_.substr(start, end - start), prev_value_)) {
      case ConvStatus::ok: return true;
      case ConvStatus::not_a_number: fail(err::not_a_number);
      case ConvStatus::double_overflow: fail(err::double_range);
      case ConvStatus::float_overflow: fail(err::float_range);
    }
    return true;
  }

  [[noreturn]] void fail(int number) { raise(number, Statement::read, c_.name()); }

  Connection& c_;
  bool eof_branch_;
  std::string_view rec_;
  std::size_t pos_ = 0;
  bool have_record_ = false;

  Sep last_sep_ = Sep::comma;
  std::int32_t repeat_ = 0;
  bool prev_null_ = true;
  float prev_value_ = 0.0f;
  bool record_ended_ = false;
};

}  // namespace

int read_free_format(UnitTable& units, int unit, std::span<float* const> vars, bool eof_branch) {
  Connection& c = units.at(unit);
  if (!read_may_start(c, eof_branch)) return -1;
  FreeFormatRead read(c, eof_branch);
  return read.run(vars) ? 0 : -1;
}

}  // namespace io
