// A check's answer, the bytes a check child sends the runner. Every input is used twice:
//   - as an answer's bytes: the decoder accepts or refuses them with a status, never a
//     crash, and what it accepts encodes back to the very same bytes (so no answer with
//     a count missing, an extra blank or a number in another form can be taken);
//   - as an outcome: a plan byte (odd: a failure), then for a failure its line (8 bytes)
//     and report (the rest), for a good run its lines and each column's lower bounds
//     (8 bytes each); encoded, it must decode to exactly that outcome.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "batch/check_answer.h"
#include "fuzz_support.h"

namespace {

using fuzz::take_byte;

// A count of up to 8 bytes taken off the front of `rest`, the first the lowest.
std::size_t take_count(std::string_view& rest) {
  std::uint64_t n = 0;
  for (unsigned i = 0; i < 8; ++i) n |= std::uint64_t{take_byte(rest)} << (8 * i);
  return static_cast<std::size_t>(n);
}

void as_bytes(std::string_view bytes) {
  batch::CheckAnswer read = batch::CheckFailure{7, "before"};
  const batch::CheckAnswer before = read;
  const batch::AnswerStatus status = batch::decode_answer(bytes, read);
  if (status != batch::AnswerStatus::ok) {
    fuzz::require(read == before, "a refused answer leaves the outcome as it was");
    fuzz::require(std::string_view(batch::answer_status_text(status)) != "ok", "a refusal says why");
    return;
  }
  fuzz::require(batch::encode_answer(read) == bytes, "an accepted answer encodes back to its bytes");
}

void as_outcome(std::string_view rest) {
  const unsigned char plan = take_byte(rest);
  batch::CheckAnswer sent;
  if (plan % 2 == 1) {
    const std::size_t line = take_count(rest);
    sent = batch::CheckFailure{line, std::string(rest)};
  } else {
    batch::CheckKinds k;
    k.lines = take_count(rest);
    for (std::size_t& n : k.lower_bounds) n = take_count(rest);
    sent = k;
  }
  const std::string bytes = batch::encode_answer(sent);
  batch::CheckAnswer back;
  fuzz::require(batch::decode_answer(bytes, back) == batch::AnswerStatus::ok, "an encoded answer is accepted");
  fuzz::require(back == sent, "an encoded answer decodes to the outcome sent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  as_bytes(input);
  as_outcome(input);
  return 0;
}
