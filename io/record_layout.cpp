#include "io/record_layout.h"

#include <cassert>
#include <cstddef>
#include <utility>

#include "io/fixed_field.h"

namespace io {
namespace {

// One walk through a layout. Blank runs only count pending blanks; a field places
// them and then its own columns. The walk stops at the first field met after the
// last value, so blanks that no written field follows never reach the record.
class Walk {
 public:
  Walk(std::span<const float> values, std::string& out) : values_(values), out_(out) {}

  // Returns false once the walk has stopped.
  bool run(const RecordLayout& elements) {
    for (const LayoutElement& el : elements) {
      switch (el.kind) {
        case LayoutElement::Kind::blank_run:
          pending_ += el.n;
          break;
        case LayoutElement::Kind::fixed_field: {
          if (next_ == values_.size()) return false;
          const std::size_t at = out_.size() + static_cast<std::size_t>(pending_);
          out_.append(static_cast<std::size_t>(pending_ + el.w), ' ');  // one append: the blanks and the field's room
          pending_ = 0;
          render_fixed_field(values_[next_++], el.w, el.d, out_.data() + at);
          break;
        }
        case LayoutElement::Kind::group:
          for (int i = 0; i < el.n; ++i) {
            if (!run(el.items)) return false;
          }
          break;
      }
    }
    return true;
  }

  std::size_t used() const { return next_; }

 private:
  std::span<const float> values_;
  std::string& out_;
  std::size_t next_ = 0;
  int pending_ = 0;
};

}  // namespace

LayoutElement blank(int n) { return {.kind = LayoutElement::Kind::blank_run, .n = n, .items = {}}; }

LayoutElement field(int w, int d) {
  return {.kind = LayoutElement::Kind::fixed_field, .w = w, .d = d, .items = {}};
}

LayoutElement group(int count, RecordLayout items) {
  return {.kind = LayoutElement::Kind::group, .n = count, .items = std::move(items)};
}

void format_record(const RecordLayout& layout, std::span<const float> values, std::string& out) {
  out.clear();
  Walk walk(values, out);
  walk.run(layout);
  // One pass of the layout must take every value; a second record is never begun.
  assert(walk.used() == values.size());
}

}  // namespace io
