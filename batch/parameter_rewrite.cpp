#include "batch/parameter_rewrite.h"

#include <bit>
#include <cassert>
#include <cstdint>

#include "batch/memory_platform.h"
#include "io/decimal_to_float.h"
#include "io/line_end.h"
#include "io/run_error.h"
#include "io/unit_table.h"
#include "tables/frame.h"

namespace batch {
namespace {

// Characters that end a value text: the free-format read's separators and the asterisk.
bool ends_text(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '*'; }

// The value texts of a control file's parameter reads, as the free-format read splits
// them: records up to LF, their data up to the first CR; blanks and record ends between
// values; a comma right after blanks joins them, another comma makes a null value. It
// finds where texts are; converting them is decimal_to_float's.
class ValueTexts {
 public:
  struct Text {
    std::size_t begin = 0, end = 0, line = 0;  // bytes of the file; line from 1
  };

  explicit ValueTexts(std::string_view file) : file_(file) {}

  // Takes the next record; false at the file's end.
  bool next_record() {
    if (next_ >= file_.size()) return false;
    const std::size_t n = file_.size() - next_;
    const io::LineEnd e = io::find_line_end(file_.data() + next_, n);
    pos_ = next_;
    end_ = next_ + e.data;
    next_ = e.lf == n ? file_.size() : next_ + e.lf + 1;
    ++line_;
    have_record_ = true;
    return true;
  }

  // Starts a read statement: it begins on the next record.
  bool start_read() {
    last_blank_ = false;
    return next_record();
  }

  // The next value text into `t` (empty for a null value): ok, or what stops a safe
  // rewrite (a repeat count, a slash, a quote, the file's end).
  RewriteStatus take(Text& t) {
    for (;;) {
      if (!have_record_ && !next_record()) return RewriteStatus::missing;
      while (pos_ < end_ && (file_[pos_] == ' ' || file_[pos_] == '\t')) ++pos_;
      if (pos_ == end_) {  // a record end in front of a value is passed over
        have_record_ = false;
        continue;
      }
      if (file_[pos_] == '\'' || file_[pos_] == '(') return RewriteStatus::not_a_number;
      const std::size_t start = pos_;
      while (pos_ < end_ && !ends_text(file_[pos_])) ++pos_;
      t = Text{start, pos_, line_};
      if (pos_ == end_) {
        have_record_ = false;
        last_blank_ = true;
        return RewriteStatus::ok;
      }
      const char sep = file_[pos_++];
      if (sep == ',') {
        const bool joins = start == pos_ - 1 && last_blank_;
        last_blank_ = false;
        if (joins) continue;
        return RewriteStatus::ok;
      }
      if (sep == '/') return RewriteStatus::slash;
      if (sep == '*') return RewriteStatus::repeat_count;
      last_blank_ = true;
      return RewriteStatus::ok;
    }
  }

  std::size_t line() const { return line_; }

 private:
  std::string_view file_;
  std::size_t next_ = 0, pos_ = 0, end_ = 0, line_ = 0;
  bool have_record_ = false;
  bool last_blank_ = false;  // the last value ended at a blank or a record end
};

// The second parameter's value text, or the status that stops a rewrite.
RewriteStatus locate_second(const tables::Description& d, std::string_view control, ValueTexts::Text& second) {
  ValueTexts texts(control);
  const auto stop = [&](RewriteStatus s) {
    second.line = texts.line();
    return s;
  };
  if (!texts.next_record()) return stop(RewriteStatus::missing);  // line 1
  std::size_t index = 0;
  for (const std::size_t count : d.parameter_reads) {
    if (!texts.start_read()) return stop(RewriteStatus::missing);
    for (std::size_t i = 0; i < count; ++i, ++index) {
      ValueTexts::Text t;
      if (const RewriteStatus s = texts.take(t); s != RewriteStatus::ok) return stop(s);
      if (index == 1) {
        second = t;
        return t.begin == t.end ? RewriteStatus::null_value : RewriteStatus::ok;
      }
    }
  }
  assert(false && "a program has a second parameter");
  return RewriteStatus::missing;
}

// The parameters a run reads from this control file, or false when the read fails.
bool read_back(const tables::Description& d, std::string_view control, tables::Parameters& p) {
  MemoryPlatform memory;
  memory.hold(d.control_file, std::string(control));
  io::UnitTable units(memory);
  try {
    p = tables::read_control_parameters(units, d);
  } catch (const io::RunError&) {
    return false;
  } catch (const io::ArithFault&) {
    return false;
  }
  return true;
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

bool is_sweep_value(std::string_view value) {
  if (value.empty() || value.front() == '\'' || value.front() == '(') return false;
  for (const char c : value)
    if (ends_text(c) || c == '\r' || c == '\n' || c == '\0') return false;
  float number = 0.0f;
  return io::decimal_to_float(value, number) == io::ConvStatus::ok;
}

Rewrite rewrite_second_parameter(const tables::Description& d, std::string_view control, std::string_view value) {
  assert(is_sweep_value(value));
  Rewrite r;
  ValueTexts::Text second;
  r.status = locate_second(d, control, second);
  r.line = second.line;
  if (r.status != RewriteStatus::ok) return r;
  float wanted = 0.0f;
  io::decimal_to_float(value, wanted);
  r.text.reserve(control.size() + value.size());
  r.text.append(control.substr(0, second.begin)).append(value).append(control.substr(second.end));
  // The program's own read of both files: the first parameter as it was, the second the value.
  tables::Parameters before{}, after{};
  if (!read_back(d, control, before)) r.status = RewriteStatus::not_a_number;
  else if (!read_back(d, r.text, after) || !same_bits(after[0], before[0]) || !same_bits(after[1], wanted))
    r.status = RewriteStatus::unreadable;
  if (r.status != RewriteStatus::ok) r.text.clear();
  return r;
}

std::string rewrite_refusal(const tables::Description& d, RewriteStatus status) {
  const std::string name = d.parameter_names[1];
  switch (status) {
    case RewriteStatus::ok: break;
    case RewriteStatus::repeat_count: return "cannot sweep " + name + ": a repeat count (r*) gives the parameters; write them out";
    case RewriteStatus::null_value: return "cannot sweep " + name + ": it is a null value";
    case RewriteStatus::slash: return "cannot sweep " + name + ": a slash ends the parameters before it";
    case RewriteStatus::not_a_number: return "cannot sweep " + name + ": the parameters do not read as numbers";
    case RewriteStatus::missing: return "cannot sweep " + name + ": the control file ends before it";
    case RewriteStatus::unreadable: return "cannot sweep " + name + ": the rewritten file would not read back as given";
  }
  return "";
}

}  // namespace batch
