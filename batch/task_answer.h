#pragma once
// The answer a task's child sends the local runner through the process pool: "busy"
// (another process holds the task), "ran", a successful end left to the runner to record
// ("=" and its status record), or a failure ("!FILE<TAB>LINE<TAB>WHAT", FILE escaped as
// in gst-batch's own files).
#include <optional>
#include <string>
#include <string_view>

#include "batch/status_record.h"
#include "tools/failure.h"

namespace batch {

inline constexpr std::string_view kBusyAnswer = "busy";
inline constexpr std::string_view kRanAnswer = "ran";

// The answer that leaves the end to the runner; nullopt when the record is longer than
// an answer can be (a run that read many table files): the child then records it.
std::optional<std::string> end_answer(const StatusRecord& r);
// The answer that reports a failure.
std::string failure_answer(const tools::Failure& f);

// The record of an end answer; nullopt for another answer or a damaged record.
std::optional<StatusRecord> answered_end(std::string_view answer);
// The failure of a failure answer; nullopt for another answer.
std::optional<tools::Failure> answered_failure(std::string_view answer);

}  // namespace batch
