/*
 * Finds the table file that holds a chosen position by trying a directory's files in turn.
 * table_holding_site lists the directory, keeps the names table_name accepts and runs
 * read_curve_block on each: a failure that says the header is absent moves on to the next file,
 * any other ends the search.
 */
#include "plot/table_in_directory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "io/platform.h"
#include "tables/frame.h"
#include "tools/failure.h"

namespace plot {
namespace {

// Whether the name ends in the table files' extension, in any case.
bool table_name(const std::string& name) {
  const std::string ext = tables::kTableExtension;
  // A bare extension names no table, and the subtraction below would step in front of a shorter
  // name.
  if (name.size() <= ext.size()) return false;
  return std::equal(ext.begin(), ext.end(), name.end() - static_cast<std::ptrdiff_t>(ext.size()), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  });
}

std::string header_text(const BlockChoice& c) {
  char text[96];
  std::snprintf(text, sizeof text, "a block with the header AF %.4f, AL %.4f", static_cast<double>(c.AF),
                static_cast<double>(c.AL));
  return text;
}

}  // namespace

// A listing that fails for whatever reason counts as no directory.
bool is_directory(io::Platform& platform, const std::string& path) {
  std::vector<std::string> names;
  return platform.list_directory(path, names) == 0;
}

std::string table_holding_site(io::Platform& platform, const std::string& directory, const BlockChoice& choice,
                               const Curves& curves) {
  if (!choice.by_position)
    tools::fail(directory, "a directory of table files takes --at AF AL, to find the table file that holds the site");
  std::vector<std::string> names;
  if (const int e = platform.list_directory(directory, names); e != 0)
    tools::fail(directory, 0, "cannot list the directory (errno " + std::to_string(-e) + ")");
  // Sorted, so that the files a failure names do not depend on the order of the listing.
  std::sort(names.begin(), names.end());
  const std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";
  std::string found;
  for (const std::string& n : names) {
    if (!table_name(n)) continue;
    const std::string path = dir + n;
    try {
      read_curve_block(platform, path, choice, curves, {});
    } catch (const tools::Failure& f) {
      // Only the start of the message tells an absent header from other failures, so this text and
      // the reader's must change together.
      if (f.what.rfind("no block has the header", 0) == 0) continue;  // not this file's site
      throw;
    }
    // The search goes on after a hit, so that a second file with the header is noticed.
    if (!found.empty())
      tools::fail(directory, "both " + found + " and " + path + " have " + header_text(choice) + "; give the table file");
    found = path;
  }
  if (found.empty()) tools::fail(directory, "no table file (" + std::string(tables::kTableExtension) + ") in it has " + header_text(choice));
  return found;
}

}  // namespace plot
