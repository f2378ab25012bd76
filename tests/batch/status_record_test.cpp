// A task's status record, the seal that vouches for its result, the order in which a
// result and its status reach the disk, and the slices of a packed submission.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/input_hashes.h"
#include "batch/kernel_lock.h"
#include "batch/run_dir.h"
#include "batch/status_record.h"
#include "batch/runner_lock.h"
#include "batch/task.h"
#include "batch/task_state.h"
#include "batch/slurm_submit.h"
#include "batch/task_list.h"
#include "support/fault_platform.h"
#include "tools/failure.h"
#include "tools/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using batch::ResultSeal;
using batch::StatusRecord;

// With the defaults this gives an end without a signal and without a seal. Tests that need a done
// result must pass a seal themselves.
StatusRecord ended(int status, int signal = 0, std::optional<ResultSeal> seal = std::nullopt) {
  StatusRecord r{};
  r.state = StatusRecord::State::ended;
  r.exit_status = status;
  r.signal = signal;
  r.seal = std::move(seal);
  return r;
}

// 64 lower-case hex digits, the form the parser accepts for an input's hash. Each constant repeats
// its own letter, so a hash that lands in the wrong field shows up in a comparison.
const std::string kHashA(64, 'a'), kHashB(64, 'b'), kHashC(64, 'c'), kHashD(64, 'd');

// A record of today: the seal, each kind of input, where and when.
StatusRecord complete_record() {
  StatusRecord r = ended(0, 0, ResultSeal{"R.RES", 12, kHashA});
  // The tab inside the control file's path is deliberate: fields are separated by tabs, so the
  // path must be escaped to survive. The last member is a version, which only the program carries.
  r.inputs = {{batch::RunInput::Kind::control, "/w/c\t1.DAT", kHashB, {}},
              {batch::RunInput::Kind::table, "/d/A.GST", kHashC, {}},
              {batch::RunInput::Kind::program, "/bin/drevok", kHashD, "1.0.0"}};
  r.place = batch::RunPlace{"node1", "2026-01-31T23:59:58Z", "2026-01-31T23:59:59Z"};
  return r;
}
std::string complete_text() {
  // The order of lines is part of the format: status, result, control, table, program, ran. The
  // path's tab appears here as a backslash and a t, two characters.
  return "0\nresult\tR.RES\t12\t" + kHashA + "\ncontrol\t/w/c\\t1.DAT\t" + kHashB + "\ntable\t/d/A.GST\t" + kHashC +
         "\nprogram\t/bin/drevok\t" + kHashD + "\t1.0.0\nran\tnode1\t2026-01-31T23:59:58Z\t2026-01-31T23:59:59Z\n";
}

TEST(Outcome, StatusRecordsRoundTrip) {
  struct Case {
    StatusRecord record;
    std::string text;
  };
  // A default record is a started one. In the third case, 137 is 128 + 9, the shell's usual status
  // for a process ended by signal 9, and the signal is written out beside it.
  const std::vector<Case> cases = {
      {StatusRecord{}, "started\n"},
      {ended(1), "1\n"},
      {ended(137, 9), "137 signal 9\n"},
      {ended(0, 0, ResultSeal{"R 1\t.RES", 1234, "00000000000000ab"}), "0\nresult\tR 1\\t.RES\t1234\t00000000000000ab\n"},
      {complete_record(), complete_text()},
      {ended(0), "0\n"},  // an older run's record: no seal
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch::status_text(c.record), c.text);
    EXPECT_EQ(batch::parse_status(c.text), c.record) << c.text;
  }
}

// Changes the first occurrence only, and reports a failure when there is none. Without that check
// a damage case could silently test the undamaged text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(Outcome, DamagedStatusRecordsAreRefused) {
  // A record without its final newline is refused even if the rest is whole, as "0" and "started"
  // show, because it may have been cut off while being written. A seal is refused under any status
  // but 0.
  for (const char* text : {"", "x\n", "0 signal\n", "started\n0\n", "1\nresult\tR.RES\t1\tab\n", "0", "started",
                           "0\nresult\tR.RES\t12\t00000000000000a\n", "0\nresult\tR.RES\t12\t00000000000000ab",
                           "0\nresult\tR.RES\t12\n", "0\nresult\t\t12\tab\n", "0\nresult\tR.RES\tx\tab\n"})
    EXPECT_EQ(batch::parse_status(text), std::nullopt) << text;
  // Today's lines after the seal: each field checked, the order kept.
  const std::string whole = complete_text();
  // In turn: an unknown line name, a program without its version, a hash of 63 digits, upper-case
  // digits, a relative path, a second ran line, a table line after the ran line, and a seal under
  // status 1. The last one works because the first "0\n" in the text is the status line itself.
  for (const std::string& text : {replaced(whole, "\ntable\t", "\ntables\t"), replaced(whole, "\t1.0.0\n", "\n"),
                                  replaced(whole, kHashC, kHashC.substr(1)), replaced(whole, kHashC, std::string(64, 'C')),
                                  replaced(whole, "\t/d/A.GST\t", "\td/A.GST\t"), whole + "ran\tx\ty\tz\n",
                                  whole + "table\t/d/B.GST\t" + kHashC + "\n", replaced(whole, "0\n", "1\n")})
    EXPECT_EQ(batch::parse_status(text), std::nullopt) << text;
}

TEST(Outcome, LegacyHashIsFnv1a64) {
  // Published FNV-1a 64-bit test vectors: the seals of older directories.
  struct Case {
    const char* bytes;
    const char* hash;
  };
  // FNV-1a mixes in a byte before it multiplies; the older FNV-1 does it the other way round and
  // would give other values for "a" and "foobar".
  for (const Case& c : {Case{"", "cbf29ce484222325"}, Case{"a", "af63dc4c8601ec8c"}, Case{"foobar", "85944171f73967e8"}})
    EXPECT_EQ(batch::legacy_hash(c.bytes), c.hash) << c.bytes;
  // A seal with a hash of 16 digits is still checked, using the legacy hash. The second seal
  // differs in its last digit only, so the whole hash has to be compared.
  EXPECT_TRUE(batch::seal_matches(ResultSeal{"R", 6, "85944171f73967e8"}, "foobar"));
  EXPECT_FALSE(batch::seal_matches(ResultSeal{"R", 6, "85944171f73967e9"}, "foobar"));
}

// A fresh directory under the test's temporary directory.
fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / name;
  // Tests call this again with the same name, so whatever an earlier turn left must go first.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next call sees all its bytes. An existing file is replaced, and binary mode keeps the newlines
// as given.
void put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }


// 11 bytes, the size that the seal cases below look for as "\t11\t". Changing this text means
// changing those cases too.
const std::string kResult = "0123456789\n";

// A task that ended with status 0 and sealed its result R.RES: what it read (its control
// file CONTROL beside, the program /bin/true) and where it ran.
fs::path sealed_task(const std::string& name) {
  const fs::path dir = fresh_dir(name);
  put(dir / "R.RES", kResult);
  // As long as R.RES but with other bytes, so a seal that names this file passes the size check
  // and only its hash can give it away.
  put(dir / "OTHER.RES", "9876543210\n");
  put(dir / "CONTROL", "R\n");
  StatusRecord r = ended(0, 0, ResultSeal{"R.RES", kResult.size(), batch::content_hash(kResult)});
  // These hashes are taken from the real files, because judging the task reads the inputs again
  // and compares them.
  r.inputs = {{batch::RunInput::Kind::control, (dir / "CONTROL").string(), batch::content_hash("R\n"), {}},
              {batch::RunInput::Kind::program, "/bin/true", batch::file_hash("/bin/true"), "1.0.0"}};
  r.place = batch::RunPlace{"node1", "2026-01-31T23:59:58Z", "2026-01-31T23:59:59Z"};
  batch::record_end(dir, r);
  return dir;
}

TEST(Outcome, ADoneResultStaysDoneOnlyWhileItMatchesEachFieldOfItsSeal) {
  const batch::Manifest m{"drevok", "/", "/bin/true", {}};
  const std::string h = batch::content_hash(kResult), other_h = batch::content_hash("9876543210\n");
  // This text holds the absolute path of CONTROL, so it fits only a directory made under the same
  // name, "sealed".
  const std::string whole = tools::read_file(sealed_task("sealed") / batch::kStatusFile).value();
  struct Case {
    const char* what;
    std::string result;  // R.RES's bytes after the run ("" to remove it)
    std::string status;  // the status file after the run
    batch::TaskState state;
  };
  // A result that no longer fits its seal is result_lost; an input or program that differs from
  // the recorded one is changed. Each case departs from the intact one in a single respect, so the
  // state can be traced to that field.
  const std::vector<Case> cases = {
      {"intact", kResult, whole, batch::TaskState::done},
      {"one byte changed, same size", "0123456780\n", whole, batch::TaskState::result_lost},
      {"two bytes swapped, same size", "1023456789\n", whole, batch::TaskState::result_lost},
      {"a byte added", kResult + "x", whole, batch::TaskState::result_lost},
      {"removed", "", whole, batch::TaskState::result_lost},
      {"seal with another size", kResult, replaced(whole, "\t11\t", "\t12\t"), batch::TaskState::result_lost},
      {"seal with another hash", kResult, replaced(whole, h, other_h), batch::TaskState::result_lost},
      {"seal naming another file of that size", kResult, replaced(whole, "\tR.RES\t", "\tOTHER.RES\t"),
       batch::TaskState::result_lost},
      {"a control file read with other bytes", kResult, replaced(whole, batch::content_hash("R\n"), h),
       batch::TaskState::changed},
      {"a program read with other bytes", kResult, replaced(whole, batch::file_hash("/bin/true"), h),
       batch::TaskState::changed},
      {"another program", kResult, replaced(whole, "\t/bin/true\t", "\t/bin/false\t"), batch::TaskState::changed},
  };
  for (const Case& c : cases) {
    // Made anew for each case, since the previous one altered or removed R.RES and replaced the
    // status file.
    const fs::path dir = sealed_task("sealed");
    if (c.result.empty()) fs::remove(dir / "R.RES");
    else put(dir / "R.RES", c.result);
    put(dir / batch::kStatusFile, c.status);
    const batch::Verdict v = batch::judge(dir, m);
    EXPECT_EQ(v.state, c.state) << c.what;
    // The result's bytes come with the verdict only when the task is done; in every other state
    // they are empty, even if R.RES itself is intact.
    EXPECT_EQ(v.bytes, c.state == batch::TaskState::done ? kResult : "") << c.what;
  }
  // The control file edited after the run.
  const fs::path dir = sealed_task("sealed");
  // Same length as before and the status file is untouched, so only hashing the control file again
  // can reveal the edit.
  put(dir / "CONTROL", "S\n");
  EXPECT_EQ(batch::judge(dir, m).state, batch::TaskState::changed);
}

TEST(Outcome, AStatusFileCutAfterAnyByteIsNotDone) {
  const fs::path dir = sealed_task("cut");
  const std::string whole = tools::read_file(dir / batch::kStatusFile).value();
  // The two manifests differ in status_format alone, so any difference in the verdicts below comes
  // from the format.
  batch::Manifest today{"drevok", "/", "/bin/true", {}}, older = today;
  older.status_format = 1;
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    put(dir / batch::kStatusFile, whole.substr(0, cut));
    const batch::TaskState state = batch::judge(dir, today).state;
    // Compares two truth values: done exactly when nothing was cut. The cut after 2 bytes matters
    // most, since it leaves "0\n", a valid record of success that merely lacks its seal.
    EXPECT_EQ(state == batch::TaskState::done, cut == whole.size()) << cut << ": " << whole.substr(0, cut);
  }
  // A directory of an older format keeps its reading: a status 0 without a seal is done
  // (its result named by the control file).
  put(dir / today.kind().control_file, "R\n");
  // The older reading builds the result's name from the control file's first line, here "R", plus
  // this extension. With another extension it would not find the R.RES that sealed_task wrote.
  ASSERT_EQ(today.kind().extension, std::string(".RES"));
  // The second text breaks off inside the seal. It is unfinished under both formats, because a
  // damaged record must not pass for an old one without a seal.
  for (const char* text : {"0\n", "0\nresult\tR.RES\t11\t"}) {
    put(dir / batch::kStatusFile, text);
    EXPECT_EQ(batch::judge(dir, older).state, text == std::string("0\n") ? batch::TaskState::done : batch::TaskState::unfinished)
        << text;
    EXPECT_EQ(batch::judge(dir, today).state, text == std::string("0\n") ? batch::TaskState::unsealed : batch::TaskState::unfinished)
        << text;
  }
}

TEST(Outcome, AResultIsFlushedBeforeTheStatusThatSealsIt) {
  const fs::path dir = fresh_dir("flush-order");
  put(dir / "R.RES", "1\n");
  batch::record_start(dir);
  // Put in place after record_start, so the journal holds only what record_end does.
  testing_support::FaultPlatform fp;
  batch::record_end(dir, ended(0, 0, ResultSeal{"R.RES", 2, batch::content_hash("1\n")}));
  ASSERT_EQ(fp.journal().size(), 2u);
  EXPECT_EQ(fp.journal()[0], "sync " + (dir / "R.RES").string());
  // A rename's journal entry ends with its target, so the text after the last blank is the file
  // that was put in place.
  EXPECT_EQ(fp.journal()[1].substr(fp.journal()[1].rfind(' ') + 1), (dir / batch::kStatusFile).string());
}

// Short runs' ends as the runner hands them over: each with its task's lock.
std::vector<batch::PendingEnd> pending(const fs::path& outdir, const std::vector<StatusRecord>& records) {
  std::vector<batch::PendingEnd> ends;
  // Task numbers start at 1 and double as the byte that is locked. The take must succeed for the
  // dereference to be valid, so a caller must not already hold any of these locks.
  for (std::size_t k = 1; k <= records.size(); ++k)
    ends.push_back({k, records[k - 1], *batch::ByteLock::try_take(batch::lock_file(outdir), k)});
  return ends;
}

TEST(Outcome, AFailedFlushOfTheResultNeverLeavesStatusZero) {
  // The result's own flush (a long run's end), and the flush of the short runs' results
  // that the runner records together.
  for (const bool together : {false, true}) {
    const fs::path outdir = fresh_dir("flush-fails");
    const fs::path dir = batch::run_dir(outdir, 1);
    fs::create_directories(dir);
    put(dir / "R.RES", "1\n");
    batch::record_start(dir);
    const StatusRecord end = ended(0, 0, ResultSeal{"R.RES", 2, batch::content_hash("1\n")});
    std::vector<batch::PendingEnd> ends = pending(outdir, {end});
    testing_support::FaultPlatform fp;
    // The first flush fails with an I/O error. In both variants that is the flush of R.RES, before
    // any status is written.
    fp.fail(testing_support::FaultPlatform::Op::sync, 1, EIO);
    if (!together) EXPECT_THROW(batch::record_end(dir, end), tools::Failure);
    else EXPECT_THROW(batch::commit_ends(outdir, ends), tools::Failure);
    const std::optional<StatusRecord> now = batch::recorded_status(dir);
    // Either no readable record or the one from record_start will do, as both make the task count
    // as not ended. A status 0 here would vouch for bytes that may never have reached the disk.
    EXPECT_TRUE(!now || now->state == StatusRecord::State::started) << together;
    // The failed flush is not journaled, so an empty journal also shows that no rename followed
    // it.
    EXPECT_EQ(fp.journal(), std::vector<std::string>{}) << together;
  }
}

TEST(Outcome, ShortRunsEndsAreRecordedAfterTheirResultsAreFlushed) {
  const fs::path outdir = fresh_dir("commit-order");
  std::vector<StatusRecord> records;
  std::vector<std::string> flushes;
  for (std::size_t k = 1; k <= 5; ++k) {
    fs::create_directories(batch::run_dir(outdir, k));
    put(batch::run_dir(outdir, k) / "R.RES", "1\n");
    batch::record_start(batch::run_dir(outdir, k));
    records.push_back(ended(0, 0, ResultSeal{"R.RES", 2, batch::content_hash("1\n")}));
    // Collected in task order, which is also sorted order because run directory names are padded
    // with zeros. The comparison with the sorted journal below relies on this.
    flushes.push_back("sync " + (batch::run_dir(outdir, k) / "R.RES").string());
  }
  std::vector<batch::PendingEnd> ends = pending(outdir, records);
  testing_support::FaultPlatform fp;
  batch::commit_ends(outdir, ends);
  ASSERT_EQ(fp.journal().size(), 10u);
  // Every result flushed (several at once, in any order) before the first status.
  std::vector<std::string> flushed(fp.journal().begin(), fp.journal().begin() + 5);
  std::sort(flushed.begin(), flushed.end());
  EXPECT_EQ(flushed, flushes);
  for (std::size_t k = 1; k <= 5; ++k) {
    // Entries 0 to 4 are the flushes, so task 1's status is entry 5. Unlike the flushes, the
    // statuses must come in task order.
    const std::string& rename = fp.journal()[4 + k];
    EXPECT_EQ(rename.substr(rename.rfind(' ') + 1), (batch::run_dir(outdir, k) / batch::kStatusFile).string());
    EXPECT_EQ(batch::recorded_status(batch::run_dir(outdir, k)), records[k - 1]);
  }
}

TEST(Outcome, DefaultPackKeepsASubmissionAtAThousandElements) {
  struct Case {
    std::size_t tasks, max_array_size, pack;
  };
  // The pack is the task count divided by the smaller of 1000 and the array limit, rounded up. For
  // 22 tasks and a limit of 8, 22 / 8 gives 3: seven elements of three tasks and one with the last
  // task.
  const Case cases[] = {{1, 1001, 1},      {1000, 1001, 1},    {1001, 1001, 2},  {100000, 1001, 100},
                        {100001, 1001, 101}, {22, 8, 3},       {300, 10, 30},    {5, 1, 5}};
  for (const Case& c : cases) EXPECT_EQ(batch::default_pack(c.tasks, c.max_array_size), c.pack) << c.tasks;
}

TEST(Outcome, AnElementReadsItsOwnSliceOfTheTaskList) {
  const fs::path file = fs::path(::testing::TempDir()) / "tasks-slices";
  batch::write_task_list(file, {2, 5, 7, 11, 13, 100000});
  using V = std::vector<std::size_t>;
  // An element skips pack times index entries and takes up to pack of them. With a pack of 4,
  // element 1 starts at the fifth entry and gets the two that remain, while element 2 would start
  // past the end and fails.
  EXPECT_EQ(batch::element_tasks(file, 4, 0), (V{2, 5, 7, 11}));
  EXPECT_EQ(batch::element_tasks(file, 4, 1), (V{13, 100000}));
  EXPECT_EQ(batch::element_tasks(file, 1, 5), (V{100000}));
  EXPECT_THROW(batch::element_tasks(file, 4, 2), tools::Failure);
  // A list an editor damaged: each bad line fails, naming its line.
  for (const char* text : {"000000000002\n000000000000\n", "000000000002\n-00000000001\n", "000000000002\n00000000003\n\n",
                           "000000000002\n000000000003"}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    try {
      batch::element_tasks(file, 4, 0);
      ADD_FAILURE() << text;
    } catch (const tools::Failure& f) {
      EXPECT_EQ(f.line, 2) << text;
    }
  }
  fs::remove(file);
}

TEST(Outcome, ATaskLockIsExclusiveAndEndsWithItsHolder) {
  const fs::path file = fs::path(::testing::TempDir()) / "locks-exclusive";
  {
    // The inner scope ends this lock: once it closes, the same byte can be taken again without the
    // file being removed.
    std::optional<batch::ByteLock> a = batch::ByteLock::try_take(file, 3);
    ASSERT_TRUE(a);
    // Another open file is refused, even in the same process; other bytes are free.
    EXPECT_FALSE(batch::ByteLock::try_take(file, 3));
    EXPECT_TRUE(batch::ByteLock::try_take(file, 4));
  }
  EXPECT_TRUE(batch::ByteLock::try_take(file, 3));
  fs::remove(file);
}

}  // namespace
