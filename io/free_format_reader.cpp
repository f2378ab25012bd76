#include "io/free_format_reader.h"

#include <array>
#include <cstdint>

#include "io/decimal_to_float.h"
#include "io/record_read.h"
#include "io/repeat_count.h"

namespace io {
namespace {

enum class Sep { blank, comma, slash };

// Character classes of the scanner. Ordinary characters make up value texts; an
// apostrophe or parenthesis is ordinary except as the first character of a text.
enum : unsigned char { kOrdinary, kQuoteOrParen, kBlank, kComma, kSlash, kStar };

constexpr auto kClasses = [] {
  std::array<unsigned char, 256> t{};
  t[static_cast<unsigned char>(' ')] = kBlank;
  t[static_cast<unsigned char>('\t')] = kBlank;
  t[static_cast<unsigned char>(',')] = kComma;
  t[static_cast<unsigned char>('/')] = kSlash;
  t[static_cast<unsigned char>('*')] = kStar;
  t[static_cast<unsigned char>('\'')] = kQuoteOrParen;
  t[static_cast<unsigned char>('(')] = kQuoteOrParen;
  return t;
}();

inline unsigned char_class(char c) noexcept { return kClasses[static_cast<unsigned char>(c)]; }

// Whether a character of that class ends a value text by itself (the asterisk does not).
inline bool is_separator(unsigned cls) noexcept { return cls >= kBlank && cls <= kSlash; }

// The read state of one free-format read over the records of one source (a unit).
// Every value goes through take_value; values of the common form (blanks, a number,
// a blank or comma) take its short path, which ends in the state the general scan
// would leave. With `Plain` false every value takes the general scan.
template <typename Source, bool Plain>
class FreeFormatRead {
 public:
  // The read from its first record, `rec`, just taken.
  FreeFormatRead(Source& source, bool eof_branch, std::string_view rec)
      : source_(source), eof_branch_(eof_branch), rec_(rec), have_record_(true) {}

  // Reads values into the variables; false when it met end of file with a branch.
  bool run(std::span<float* const> vars) {
    for (float* var : vars) {
      if (last_sep_ == Sep::slash && repeat_ == 0) continue;
      if (!take_value()) return false;
      if (!prev_null_) *var = prev_value_;
    }
    return true;
  }

  // The common form at p: blanks, a number that converts, then a blank or a comma.
  // True with the number and p after that separator; false, both unchanged, for any
  // other form. The record's terminator at end (see Unit::next_record) stops every
  // scan without a bound check.
  static bool scan_plain(const char*& p, const char* end, float& number_out) noexcept {
    const char* q = p;
    while (*q == ' ') ++q;
    while (*q == '\t' || *q == ' ') ++q;  // tabs, rare, and the blanks after them
    // Whatever cannot start a number (the terminator, a separator, a quote) fails
    // the scan, and the terminator after a number is no separator.
    const char* stop;
    float number;
    if (scan_terminated_decimal(q, end, stop, number) != ConvStatus::ok) return false;
    const unsigned sep = char_class(*stop);
    if (sep != kBlank && sep != kComma) return false;
    number_out = number;
    p = stop + 1;
    return true;
  }

  // The state take_general leaves after the value `number`, its separator just before p.
  void keep_plain(const char* p, float number) noexcept {
    pos_ = static_cast<std::size_t>(p - rec_.data());
    last_sep_ = char_class(p[-1]) == kBlank ? Sep::blank : Sep::comma;
    prev_null_ = false;
    prev_value_ = number;
  }

 private:
  bool fetch() {
    if (!next_record_or_eof(source_, rec_, eof_branch_)) return false;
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
    if (Plain && have_record_ && take_plain()) return true;
    return take_general();
  }

  // The next value when it has the common form: true with the state set as by
  // take_general; false, nothing changed, otherwise.
  bool take_plain() {
    const char* p = rec_.data() + pos_;
    float number;
    if (!scan_plain(p, rec_.data() + rec_.size(), number)) return false;
    keep_plain(p, number);
    return true;
  }

  // The general scan: record ends, null values, repeat counts, the slash and texts
  // that are not numbers. False at end of file with a branch.
  bool take_general() {
    bool count_given = false;
    for (;;) {
      if (!have_record_ && !fetch()) return false;
      if (!count_given) skip_blanks();  // in front of a value text
      if (pos_ == rec_.size()) {        // the record end
        have_record_ = false;
        if (!count_given) continue;  // passed over like a leading blank
        last_sep_ = Sep::blank;
        return end_value(pos_, pos_);
      }
      const std::size_t start = pos_;
      scan_text();
      if (pos_ == rec_.size()) {  // the text runs to the record end
        have_record_ = false;
        last_sep_ = Sep::blank;
        return end_value(start, pos_);
      }
      const std::size_t at = pos_++;
      if (separator_ends_value(start, at, count_given)) return end_value(start, at);
    }
  }

  void skip_blanks() {
    std::size_t pos = pos_;  // a local keeps the scan in a register
    while (pos < rec_.size() && char_class(rec_[pos]) == kBlank) ++pos;
    pos_ = pos;
  }

  // Moves pos_ over the value text that starts there: a number followed by a separator
  // is converted in the same pass (scanned_); anything else is taken as a run of
  // ordinary characters (' and ( only after the first, which fails with 6504).
  void scan_text() {
    const char* const b = rec_.data();
    const std::size_t n = rec_.size();
    const unsigned first = char_class(b[pos_]);
    if (first == kQuoteOrParen) fail(err::not_a_real);
    scanned_ = false;
    if (first == kOrdinary) {
      const char* stop = nullptr;
      scanned_status_ = scan_terminated_decimal(b + pos_, b + n, stop, scanned_value_);
      const auto end = static_cast<std::size_t>(stop - b);
      scanned_ = end > pos_ && (end == n || is_separator(char_class(b[end])));
      if (scanned_) {
        pos_ = end;
        return;
      }
    }
    std::size_t pos = pos_;
    while (pos < n && char_class(b[pos]) <= kQuoteOrParen) ++pos;
    pos_ = pos;
  }

  // Takes the character at `at` after the value text rec_[start, at): whether it ends
  // the value, setting last_sep_. A comma right after blanks joins them instead, and
  // an asterisk makes the text a repeat count; scanning then goes on.
  bool separator_ends_value(std::size_t start, std::size_t at, bool& count_given) {
    switch (char_class(rec_[at])) {
      case kBlank:
        last_sep_ = Sep::blank;
        return true;
      case kComma: {
        const bool joins = at == start && last_sep_ == Sep::blank && !count_given;
        last_sep_ = Sep::comma;
        return !joins;
      }
      case kSlash:
        last_sep_ = Sep::slash;
        return true;
      default:  // the asterisk of a repeat count
        if (count_given) fail(err::repeat_twice);
        repeat_ = repeat_count(rec_.substr(start, at - start)) - 1;
        count_given = true;
        return false;
    }
  }

  std::int32_t repeat_count(std::string_view text) {
    std::int32_t r = 0;
    switch (parse_repeat_count(text, r)) {
      case CountStatus::ok: return r;
      case CountStatus::below_one: fail(err::repeat_below_one);
      case CountStatus::not_integer: fail(err::repeat_not_integer);
      case CountStatus::too_large: fail(err::repeat_too_large);
    }
    return r;
  }

  // Ends the value text rec_[start, end): a null value when empty, else its number.
  bool end_value(std::size_t start, std::size_t end) {
    prev_null_ = start == end;
    if (prev_null_) return true;
    if (scanned_) {
      if (scanned_status_ == ConvStatus::ok) prev_value_ = scanned_value_;
    } else {
      scanned_status_ = decimal_to_float(rec_.substr(start, end - start), prev_value_);
    }
    switch (scanned_status_) {
      case ConvStatus::ok: return true;
      case ConvStatus::not_a_number: fail(err::not_a_number);
      case ConvStatus::double_overflow: fail(err::double_range);
      case ConvStatus::float_overflow: fail(err::float_range);
    }
    return true;
  }

  [[noreturn]] void fail(int number) { raise(number, Statement::read, source_.name()); }

  Source& source_;
  bool eof_branch_;
  std::string_view rec_;
  std::size_t pos_ = 0;
  bool have_record_ = false;

  Sep last_sep_ = Sep::comma;
  std::int32_t repeat_ = 0;
  bool prev_null_ = true;
  float prev_value_ = 0.0f;

  bool scanned_ = false;  // the value text was converted while it was scanned
  ConvStatus scanned_status_ = ConvStatus::ok;
  float scanned_value_ = 0.0f;
};

// The read. Its leading values of the common form go straight into their variables,
// the state in registers and the read state not yet set up: until the first other
// value take_value would begin every value with the same scan_plain and succeed.
template <bool Plain, typename Source>
int read_from(Source& source, std::span<float* const> vars, bool eof_branch) {
  using Read = FreeFormatRead<Source, Plain>;
  if (!read_may_start(source, eof_branch)) return -1;
  std::string_view rec;  // the first value starts on the next record; an empty list skips it
  if (!next_record_or_eof(source, rec, eof_branch)) return -1;
  std::size_t i = 0;
  const char* p = rec.data();
  if constexpr (Plain) {
    const char* const end = p + rec.size();
    for (float number; i < vars.size() && Read::scan_plain(p, end, number);) *vars[i++] = number;
    if (i == vars.size()) return 0;
  }
  Read read(source, eof_branch, rec);
  if (i > 0) read.keep_plain(p, *vars[i - 1]);  // the variable just given the last value
  return read.run(vars.subspan(i)) ? 0 : -1;
}

}  // namespace

int read_free_format(UnitTable& units, int unit, std::span<float* const> vars, bool eof_branch) {
  return read_from<true>(units.at(unit), vars, eof_branch);
}

int read_free_format(Unit::HeldItem source, std::span<float* const> vars, bool eof_branch) {
  return read_from<true>(source, vars, eof_branch);
}

int read_free_format_general(UnitTable& units, int unit, std::span<float* const> vars, bool eof_branch) {
  return read_from<false>(units.at(unit), vars, eof_branch);
}

}  // namespace io
