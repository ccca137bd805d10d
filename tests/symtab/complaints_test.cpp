// tests/symtab/complaints_test.cpp: counting and printing complaints, the three printing
// modes, and the "complaints" setting.
#include "symtab/symtab_test_util.h"
#include "core/output.h"
#include "core/settings.h"

// Raises two static complaints with report_complaint inside a capture and compares the captured
// text exactly. The entries carry their own counts and outlive each test, so reset_complaints must
// zero them before the next one relies on them. The arguments of the latest reset, together with
// verbose_flag, decide how the reports that follow are laid out.
static complaint odd_entry = { "odd entry %d", 0, nullptr };
static complaint other_entry = { "other entry", 0, nullptr };

class ComplaintsTest : public SymtabTest {
protected:
  void TearDown () override
  {
    verbose_flag = 0;
    SymtabTest::TearDown();
  }
};

TEST_F(ComplaintsTest, SilentByDefaultButCounted)
{
  reset_complaints(0, 0);
  interpreter_output out = capture([] {
    for (int i = 0; i < 5; i++)
      report_complaint(&odd_entry, i);
  });
  EXPECT_EQ(out.out, "");
  // Five calls, with i from 0 to 4, count as five although a limit of 0 printed none of them.
  EXPECT_EQ(odd_entry.count, 5u);
  reset_complaints(0, 0);
  EXPECT_EQ(odd_entry.count, 0u);
}

TEST_F(ComplaintsTest, LimitTwoPrintsTwiceUntilTheNextReset)
{
  EXPECT_EQ(run("set complaints 2").err, "");
  EXPECT_EQ(complaint_limit, 2u);
  EXPECT_EQ(run("show complaints").out, "Max number of complaints about incorrect symbols is 2.\n");
  auto three = [] {
    for (int i = 1; i <= 3; i++)
      report_complaint(&odd_entry, i);
  };
  EXPECT_EQ(capture(three).out, "During symbol reading, odd entry 1.\nDuring symbol reading, odd entry 2.\n");
  // The first batch already took the entry past its limit of 2, so only a reset makes it print
  // again.
  EXPECT_EQ(capture(three).out, "");
  reset_complaints(0, 0);
  EXPECT_EQ(capture(three).out, "During symbol reading, odd entry 1.\nDuring symbol reading, odd entry 2.\n");
}

TEST_F(ComplaintsTest, QuietLoadPutsAllComplaintsOnOneLine)
{
  complaint_limit = 10;
  interpreter_output out = capture([] {
    paged_puts("Reading symbols from x...");
    reset_complaints(1, 0);
    report_complaint(&odd_entry, 7);
    report_complaint(&other_entry);
    reset_complaints(0, 0);
    paged_puts("done.\n");
  });
  // The first complaint breaks the progress line and writes the heading; the closing reset adds
  // the newline that puts "done." on its own line.
  EXPECT_EQ(out.out, "Reading symbols from x...\nDuring symbol reading...odd entry 7...other entry...\ndone.\n");
  // Nothing printed: no extra newline.
  out = capture([] {
    reset_complaints(1, 0);
    reset_complaints(0, 0);
  });
  EXPECT_EQ(out.out, "");
}

TEST_F(ComplaintsTest, VerboseLoadPrintsEachMessageAfterTheProgress)
{
  complaint_limit = 10;
  verbose_flag = 1;
  interpreter_output out = capture([] {
    paged_puts("Reading symbols from x...");
    reset_complaints(1, 1);
    report_complaint(&odd_entry, 1);
    report_complaint(&other_entry);
    reset_complaints(0, 1);
    paged_puts("done.\n");
  });
  EXPECT_EQ(out.out, "Reading symbols from x...odd entry 1...other entry...done.\n");
}
