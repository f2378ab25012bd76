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

// The read state of one free-format read over the records of one connection.
class FreeFormatRead {
 public:
  FreeFormatRead(Unit& c, bool eof_branch) : c_(c), eof_branch_(eof_branch) {}

  // Runs the read; false when it met end of file with a branch.
  bool run(std::span<float* const> vars) {
    if (vars.empty()) return fetch();  // an empty list skips one record
    if (!fetch()) return false;        // the first value starts on the next record
    for (float* var : vars.subspan(take_plain_numbers(vars))) {
      if (last_sep_ == Sep::slash && repeat_ == 0) continue;
      if (!take_value()) return false;
      if (!prev_null_) *var = prev_value_;
    }
    return true;
  }

 private:
  bool fetch() {
    if (!next_record_or_eof(c_, rec_, eof_branch_)) return false;
    pos_ = 0;
    have_record_ = true;
    return true;
  }

  // Takes the leading run of common values of the record just fetched, each blanks,
  // a number that converts, then a blank or a comma, straight into the variables, and
  // leaves the read state as take_value would; returns how many it took. The record's
  // terminator (see Unit::next_record) stops every scan without a bound check.
  std::size_t take_plain_numbers(std::span<float* const> vars) {
    const char* const b = rec_.data();
    const char* const end = b + rec_.size();
    const char* p = b + pos_;
    std::size_t taken = 0;
    unsigned sep = kBlank;
    float value = 0.0f;
    for (float* var : vars) {
      const char* q = p;
      while (char_class(*q) == kBlank) ++q;
      // Whatever cannot start a number (the terminator, a separator, a quote) fails
      // the scan, and the terminator after a number is no separator.
      const char* stop = nullptr;
      float number = 0.0f;
      if (scan_terminated_decimal(q, end, stop, number) != ConvStatus::ok) break;
      const unsigned next = char_class(*stop);
      if (next != kBlank && next != kComma) break;
      *var = value = number;
      sep = next;
      p = stop + 1;
      ++taken;
    }
    if (taken > 0) {
      pos_ = static_cast<std::size_t>(p - b);
      record_ended_ = false;
      last_sep_ = sep == kBlank ? Sep::blank : Sep::comma;
      prev_null_ = false;
      prev_value_ = value;
    }
    return taken;
  }

  // The next value into prev_null_ / prev_value_; false at end of file with a branch.
  bool take_value() {
    if (repeat_ > 0) {
      --repeat_;
      return true;
    }
    record_ended_ = false;
    bool count_given = false;
    for (;;) {
      if (!have_record_ && !fetch()) return false;
      const char* const b = rec_.data();
      const std::size_t n = rec_.size();
      // Blanks in front of a value text (passed over unless a count was given).
      if (!count_given) {
        std::size_t pos = pos_;  // a local keeps the scan in a register
        while (pos < n && char_class(b[pos]) == kBlank) ++pos;
        pos_ = pos;
      }
      if (pos_ == n) {  // the record end
        have_record_ = false;
        if (!count_given) continue;  // passed over like a leading blank
        record_ended_ = true;
        last_sep_ = Sep::blank;
        return end_value(pos_, pos_);
      }
      const std::size_t start = pos_;
      const unsigned first = char_class(b[start]);
      if (first == kQuoteOrParen) fail(err::not_a_real);
      // A number followed by a separator is converted in the same pass; anything else
      // is taken as a run of ordinary characters (' and ( only after the first).
      scanned_ = false;
      if (first == kOrdinary) {
        const char* stop = nullptr;
        scanned_status_ = scan_decimal(b + start, b + n, stop, scanned_value_);
        const auto end = static_cast<std::size_t>(stop - b);
        scanned_ = end > start && (end == n || is_separator(char_class(b[end])));
        if (scanned_) pos_ = end;
      }
      if (!scanned_) {
        std::size_t pos = pos_;
        while (pos < n && char_class(b[pos]) <= kQuoteOrParen) ++pos;
        pos_ = pos;
      }
      if (pos_ == n) {
        have_record_ = false;
        record_ended_ = true;
        last_sep_ = Sep::blank;
        return end_value(start, pos_);
      }
      const std::size_t at = pos_++;
      switch (char_class(b[at])) {
        case kBlank:
          last_sep_ = Sep::blank;
          return end_value(start, at);
        case kComma:
          if (at == start && last_sep_ == Sep::blank && !count_given) {  // joins the blanks before it
            last_sep_ = Sep::comma;
            continue;
          }
          last_sep_ = Sep::comma;
          return end_value(start, at);
        case kSlash:
          last_sep_ = Sep::slash;
          return end_value(start, at);
        default: {  // the asterisk of a repeat count
          if (count_given) fail(err::repeat_twice);
          repeat_ = repeat_count(rec_.substr(start, at - start)) - 1;
          count_given = true;
          continue;
        }
      }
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

  [[noreturn]] void fail(int number) { raise(number, Statement::read, c_.name()); }

  Unit& c_;
  bool eof_branch_;
  std::string_view rec_;
  std::size_t pos_ = 0;
  bool have_record_ = false;

  Sep last_sep_ = Sep::comma;
  std::int32_t repeat_ = 0;
  bool prev_null_ = true;
  float prev_value_ = 0.0f;
  bool record_ended_ = false;

  bool scanned_ = false;  // the value text was converted while it was scanned
  ConvStatus scanned_status_ = ConvStatus::ok;
  float scanned_value_ = 0.0f;
};

}  // namespace

int read_free_format(UnitTable& units, int unit, std::span<float* const> vars, bool eof_branch) {
  Unit& c = units.at(unit);
  if (!read_may_start(c, eof_branch)) return -1;
  FreeFormatRead read(c, eof_branch);
  return read.run(vars) ? 0 : -1;
}

}  // namespace io
