// The output directory's manifest and the escaping that keeps odd file names on one
// line of it, of the index and of the failure report.
#include <gtest/gtest.h>

#include <string>

#include "batch/field_escape.h"
#include "batch/manifest.h"
#include "tools/failure.h"

namespace {

TEST(Manifest, EscapingRoundTrips) {
  struct Case {
    std::string text, escaped;
  };
  const Case cases[] = {
      {"plain.DAT", "plain.DAT"},
      {"it's $odd \"x\".DAT", "it's $odd \"x\".DAT"},
      {"a\tb\nc\rd\\e", "a\\tb\\nc\\rd\\\\e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch::escape_field(c.text), c.escaped);
    EXPECT_EQ(batch::unescape_field(c.escaped), c.text);
  }
  EXPECT_EQ(batch::unescape_field("a\\x"), std::nullopt);
  EXPECT_EQ(batch::unescape_field("a\\"), std::nullopt);
}

TEST(Manifest, TextRoundTrips) {
  const batch::Manifest m{"fanlir", "/data/gst tables", "/usr/bin/fanlir",
                          {{"a\tb.DAT", "/work/a\tb.DAT"}, {"runs/new\nline.DAT", "/work/runs/new\nline.DAT"}}};
  EXPECT_EQ(batch::parse_manifest(batch::manifest_text(m), "M"), m);
  // A manifest of before the status format was recorded: format 1, and so it stays.
  batch::Manifest older = m;
  older.status_format = 1;
  const std::string text = batch::manifest_text(older);
  EXPECT_EQ(text.find("status"), std::string::npos);
  EXPECT_EQ(batch::parse_manifest(text, "M"), older);
}

TEST(Manifest, DamageIsReportedWithItsLine) {
  struct Case {
    std::string text;
    long line;  // 0: the file as a whole
  };
  const Case cases[] = {
      {"something else\n", 1},
      {"gst-batch manifest 1\nprogram\tdrevok\nbogus\tx\n", 3},
      {"gst-batch manifest 1\nprogram\tnolir\n", 2},
      {"gst-batch manifest 1\nprogram\tdrevok\nexecutable\t/x\ncontrol\ta\n", 0},  // control without path
      // The header before the entries, each entry a control then its path: a task
      // reading its entry through the index takes the header from the front.
      {"gst-batch manifest 1\nprogram\tdrevok\nexecutable\t/x\ncontrol\ta\npath\t/a\nprogram\tfanlir\n", 6},
      {"gst-batch manifest 1\nprogram\tdrevok\nexecutable\t/x\ncontrol\ta\ndatadir\t/d\npath\t/a\n", 5},
      {"gst-batch manifest 1\nprogram\tdrevok\nexecutable\t/x\ncontrol\ta\ncontrol\tb\npath\t/b\n", 5},
      {"gst-batch manifest 1\nprogram\tdrevok\nexecutable\t/x\ncontrol\ta\npath\t/a\npath\t/b\n", 6},
  };
  for (const Case& c : cases) {
    try {
      batch::parse_manifest(c.text, "M");
      ADD_FAILURE() << c.text;
    } catch (const tools::Failure& f) {
      EXPECT_EQ(f.file, "M") << c.text;
      EXPECT_EQ(f.line, c.line) << c.text;
    }
  }
}

}  // namespace
