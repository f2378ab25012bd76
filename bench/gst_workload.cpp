// Benchmark workload: a reproducible set of table files (".GST") and the control
// files of both programs that name all of them.
//
//   gst_workload --out DIR [--preset small|large] [--seed N] [--files N] [--rows N]
//                [--flat-per-mille N]
//
// The same arguments give the same bytes on every machine: the generator uses its own
// random number generator and only the basic IEEE operations (no libm), and writes
// class values and counts from integers.
//
// What the files hold, and why:
//  - a title line, a line with GMIN and DI, a heading line;
//  - blocks: a header line "AF AL", then 10 to 40 data rows "GI NONC CUMG X1 X2 X3"
//    with the point of GI in column 4. GI(j) = GMIN + (j - 0.5) * DI, the same axis
//    DREVOK builds from GMIN and DI. CUMG falls strictly row by row (so the end rule
//    holds only at the last row, where CUMG = NONC) from a few hundred or thousand
//    down to 1, 2 or 3;
//  - every line ends with CR LF.
// The parameters are chosen against those ranges so that every ordinary block takes
// the search path of both programs:
//  - DREVOK: TMAX/PER = 10. Every ordinary block starts at CUMG(1) >= 50, so all three
//    curves (CUMG - sqrt, CUMG, CUMG + sqrt) start above the threshold, and ends at
//    CUMG(N) <= 3, so all three come down to it (3 + sqrt 3 < 10): three searches,
//    three crossings, no 1.0 marker.
//  - FANLIR: BALL lies above GI(1) and below GI(10) of every table file, so the search
//    passes at a row between 2 and 10 of every block and interpolates.
// A few "flat" blocks (--flat-per-mille, default 2 in 1000) start exactly at the
// threshold (10 rows, CUMG 10 down to 1); DREVOK writes the 1.0 marker for B and BL on
// them, so the marker path is exercised a little as it would be by real data.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"

namespace {

// ---------------------------------------------------------------- random numbers

// splitmix64: small, fast, and fully specified, so the workload does not depend on the
// standard library's distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform integer in [lo, hi].
  std::int64_t range(std::int64_t lo, std::int64_t hi) {
    std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<std::int64_t>(next() % span);  // the bias is far below 1e-9 here
  }
  // Uniform double in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

// ---------------------------------------------------------------- the workload's ranges

// Both programs' parameters, fixed for every preset; the file and block ranges below
// are chosen so that they fit (see the comment at the top).
constexpr const char* kTmaxDrevok = "100.0";
constexpr const char* kPer = "10.0";
constexpr std::int64_t kThreshold = 10;  // TMAX / PER
constexpr const char* kTmaxFanlir = "1000.0";
constexpr std::int64_t kBall100 = 1790;  // BALL = 17.90, never on a class value (those are multiples of 0.25)

// Per table file: GMIN from 5.00 to 15.00 in steps of 0.50, DI one of these.
constexpr std::int64_t kGminLo100 = 500, kGminHi100 = 1500, kGminStep100 = 50;
constexpr std::int64_t kDi100[] = {150, 200, 250, 300};

// Per block.
constexpr int kMinRows = 10, kMaxRows = 40;  // DREVOK holds at most 40 rows per block
constexpr std::int64_t kMinFirstCount = 50;
constexpr int kFlatRows = 10;  // a flat block: CUMG = 10, 9, ..., 1

constexpr std::string_view kResultName = "BENCHOUT";  // 8 characters
constexpr std::string_view kTablePrefix = "GSTW";     // GSTW0001 .. GSTW9999

struct Preset {
  const char* name;
  int files;
  std::int64_t rows;
};
constexpr Preset kPresets[] = {
    {"small", 24, 112'000},     // about 5 MB
    {"large", 48, 2'300'000},   // about 105 MB
};

// ---------------------------------------------------------------- formatting

// `value` scaled by 10^decimals, right-aligned in `width` with exactly `decimals`
// digits after the point, appended to `out`.
void put_fixed(std::string& out, std::int64_t value, int decimals, int width) {
  char digits[32];
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  bool negative = value < 0;
  std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  auto whole = magnitude / static_cast<std::uint64_t>(scale);
  auto frac = magnitude % static_cast<std::uint64_t>(scale);
  int n = decimals > 0 ? std::snprintf(digits, sizeof digits, "%s%llu.%0*llu", negative ? "-" : "",
                                       static_cast<unsigned long long>(whole), decimals,
                                       static_cast<unsigned long long>(frac))
                       : std::snprintf(digits, sizeof digits, "%s%llu.", negative ? "-" : "",
                                       static_cast<unsigned long long>(whole));
  for (int i = n; i < width; ++i) out += ' ';
  out.append(digits, static_cast<std::size_t>(n));
}

// ---------------------------------------------------------------- blocks

struct Totals {
  std::int64_t blocks = 0;
  std::int64_t rows = 0;
  std::int64_t flat_blocks = 0;
  std::int64_t bytes = 0;
};

// Cumulative counts of one ordinary block, CUMG(1) first, strictly falling, last 1..3.
void ordinary_counts(Rng& rng, int n, std::vector<std::int64_t>& cumg) {
  // First count roughly log-uniform over 50 .. 20000: a decade, then a mantissa.
  static constexpr std::int64_t kDecades[][2] = {{50, 99}, {100, 999}, {1000, 9999}, {10000, 20000}};
  static constexpr int kDecadeWeight[] = {1, 4, 4, 1};
  int pick = static_cast<int>(rng.range(0, 9));
  int decade = 0;
  while (pick >= kDecadeWeight[decade]) pick -= kDecadeWeight[decade++];
  std::int64_t first = rng.range(kDecades[decade][0], kDecades[decade][1]);
  first = std::max(first, std::max(kMinFirstCount, static_cast<std::int64_t>(2 * n)));
  std::int64_t last = rng.range(1, 3);

  // Geometric fall from `first` to `last` over n rows: ratio r with r^(n-1) = first/last,
  // found by bisection with plain multiplications only.
  double target = static_cast<double>(first) / static_cast<double>(last);
  double lo = 1.0, hi = 2.0;
  auto power = [n](double r) {
    double p = 1.0;
    for (int i = 1; i < n; ++i) p *= r;
    return p;
  };
  while (power(hi) < target) hi *= 2.0;
  for (int i = 0; i < 60; ++i) {
    double mid = 0.5 * (lo + hi);
    (power(mid) < target ? lo : hi) = mid;
  }
  cumg.assign(static_cast<std::size_t>(n), 0);
  double level = static_cast<double>(last);
  for (int j = n - 1; j >= 0; --j) {
    // +-5 % noise on each row, so the curves are not perfectly smooth.
    double noisy = level * (0.95 + 0.10 * rng.unit());
    auto c = static_cast<std::int64_t>(noisy + 0.5);
    if (j == n - 1) c = last;
    else if (j == 0) c = std::max(first, cumg[1] + 1);
    else c = std::max(c, cumg[static_cast<std::size_t>(j + 1)] + 1);
    cumg[static_cast<std::size_t>(j)] = c;
    level *= lo;
  }
}

// Appends one block (header and rows) to `out`.
void write_block(Rng& rng, std::int64_t gmin100, std::int64_t di100, bool flat, std::string& out,
                 std::vector<std::int64_t>& cumg, Totals& totals) {
  int n;
  if (flat) {
    n = kFlatRows;
    cumg.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) cumg[static_cast<std::size_t>(j)] = kThreshold - j;
  } else {
    n = static_cast<int>(rng.range(kMinRows, kMaxRows));
    ordinary_counts(rng, n, cumg);
  }

  // Header: AF 0.00 .. 90.00, AL -30.00 .. 60.00, in steps of 0.25.
  put_fixed(out, rng.range(0, 360) * 25, 2, 8);
  put_fixed(out, rng.range(-120, 240) * 25, 2, 8);
  out += "\r\n";

  std::int64_t first = cumg[0];
  for (int j = 0; j < n; ++j) {
    auto jj = static_cast<std::size_t>(j);
    std::int64_t c = cumg[jj];
    std::int64_t nonc = (j + 1 < n) ? c - cumg[jj + 1] : c;
    std::int64_t gi100 = gmin100 + (2 * j + 1) * di100 / 2;  // di100 is even
    put_fixed(out, gi100, 2, 6);  // "DDD.DD": the point in column 4
    out += ' ';
    put_fixed(out, nonc * 10, 1, 7);
    out += ' ';
    put_fixed(out, c * 10, 1, 7);
    out += ' ';
    put_fixed(out, nonc * 1000 / c, 1, 6);   // share of the row in the rest, in %
    out += ' ';
    put_fixed(out, c * 1000 / first, 1, 6);  // share of the block's total, in %
    out += ' ';
    put_fixed(out, rng.range(0, 99), 1, 6);  // a small measured extra
    out += "\r\n";
  }
  totals.blocks += 1;
  totals.rows += n;
  if (flat) totals.flat_blocks += 1;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return (std::fclose(f) == 0) && ok;
}

[[noreturn]] void usage(const char* message) {
  std::fprintf(stderr,
               "gst_workload: %s\n"
               "usage: gst_workload --out DIR [--preset small|large] [--seed N] [--files N]\n"
               "                    [--rows N] [--flat-per-mille N]\n",
               message);
  std::exit(2);
}

std::int64_t number(const char* text) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || v < 0) usage("bad number");
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out_dir;
  const Preset* preset = &kPresets[0];
  std::int64_t seed = 1, files = -1, rows = -1, flat_per_mille = 2;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) usage("missing value");
    const char* value = argv[++i];
    if (arg == "--out") out_dir = value;
    else if (arg == "--seed") seed = number(value);
    else if (arg == "--files") files = number(value);
    else if (arg == "--rows") rows = number(value);
    else if (arg == "--flat-per-mille") flat_per_mille = number(value);
    else if (arg == "--preset") {
      preset = nullptr;
      for (const Preset& p : kPresets)
        if (std::string_view(p.name) == value) preset = &p;
      if (preset == nullptr) usage("unknown preset");
    } else {
      usage("unknown option");
    }
  }
  if (out_dir.empty()) usage("--out is required");
  if (files < 0) files = preset->files;
  if (rows < 0) rows = preset->rows;
  if (files < 1 || files > 9999) usage("--files must be 1 .. 9999");
  if (flat_per_mille > 1000) usage("--flat-per-mille must be 0 .. 1000");

  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  if (ec) {
    std::fprintf(stderr, "gst_workload: cannot create %s: %s\n", out_dir.c_str(), ec.message().c_str());
    return 1;
  }

  Rng rng(static_cast<std::uint64_t>(seed) * 0x2545F4914F6CDD1Dull + 0x1234567ull);

  // Rows per file: the total split unevenly (weights 1..3), so file sizes differ.
  std::vector<std::int64_t> weight(static_cast<std::size_t>(files));
  std::int64_t weight_sum = 0;
  for (auto& w : weight) weight_sum += (w = rng.range(10, 30));

  Totals totals;
  std::string names;
  std::string text;
  std::vector<std::int64_t> cumg;
  for (std::int64_t f = 0; f < files; ++f) {
    char name[16];
    std::snprintf(name, sizeof name, "%.*s%04d", static_cast<int>(kTablePrefix.size()), kTablePrefix.data(),
                  static_cast<int>(f + 1));
    std::int64_t gmin100 = kGminLo100 + rng.range(0, (kGminHi100 - kGminLo100) / kGminStep100) * kGminStep100;
    std::int64_t di100 = kDi100[rng.range(0, static_cast<std::int64_t>(std::size(kDi100)) - 1)];
    // BALL must lie above GI(1) and below GI(10) (the shortest block) of this file.
    if (!(gmin100 + di100 / 2 < kBall100 && kBall100 < gmin100 + 19 * di100 / 2)) {
      std::fprintf(stderr, "gst_workload: internal error: BALL outside the class range of %s\n", name);
      return 1;
    }
    std::int64_t target = rows * weight[static_cast<std::size_t>(f)] / weight_sum;

    text.clear();
    text += "SYNTHETIC CUMULATIVE COUNT TABLE ";
    text += name;
    text += "  SEED " + std::to_string(seed) + "\r\n";
    put_fixed(text, gmin100, 2, 8);
    put_fixed(text, di100, 2, 8);
    text += "\r\n";
    text += " CLASS    NONC    CUMG     X1     X2     X3\r\n";
    std::int64_t file_rows_start = totals.rows;
    while (totals.rows - file_rows_start < target) {
      bool flat = rng.range(0, 999) < flat_per_mille;
      write_block(rng, gmin100, di100, flat, text, cumg, totals);
    }
    if (!write_file(out_dir / (std::string(name) + ".GST"), text)) {
      std::fprintf(stderr, "gst_workload: cannot write %s.GST\n", name);
      return 1;
    }
    totals.bytes += static_cast<std::int64_t>(text.size());
    names += name;
    names += "\r\n";
  }

  std::string result(kResultName);
  std::string ball;
  put_fixed(ball, kBall100, 2, 0);
  bool ok = write_file(out_dir / drevok::description().control_file,
                       result + "\r\n" + kTmaxDrevok + "  " + kPer + "\r\n" + names) &&
            write_file(out_dir / fanlir::description().control_file,
                       result + "\r\n" + kTmaxFanlir + "\r\n" + ball + "\r\n" + names);
  // What the runner needs to judge the results, as key=value lines.
  char manifest[512];
  std::snprintf(manifest, sizeof manifest,
                "preset=%s\nseed=%lld\nfiles=%lld\nblocks=%lld\nrows=%lld\nflat_blocks=%lld\nbytes=%lld\n"
                "result_name=%.*s\ntmax_per=%s %s\ntmax_ball=%s %s\n",
                preset->name, static_cast<long long>(seed), static_cast<long long>(files),
                static_cast<long long>(totals.blocks), static_cast<long long>(totals.rows),
                static_cast<long long>(totals.flat_blocks), static_cast<long long>(totals.bytes),
                static_cast<int>(kResultName.size()), kResultName.data(), kTmaxDrevok, kPer, kTmaxFanlir,
                ball.c_str());
  ok = ok && write_file(out_dir / "workload.txt", manifest);
  if (!ok) {
    std::fprintf(stderr, "gst_workload: cannot write the control files\n");
    return 1;
  }
  std::printf("%s", manifest);
  return 0;
}
