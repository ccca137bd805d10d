// Error and signal texts, the hex-digit table.
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "support/errtext.h"
#include "support/hex.h"

// Pins down the lookup tables for hex digits, errno values and signals, in both directions where a
// name can be turned back into a number. Numbers inside a table's range but without an entry get a
// made-up text such as "Error 41", while numbers outside it give null. The printing functions turn
// those nulls into readable text. Signal numbers follow a fixed numbering that can differ from the
// host's.
TEST(HexValueTable, DigitsOfBothCasesAndEverythingElseIs99)
{
  init_hex_value_table();
  init_hex_value_table();   // filling twice gives the same table
  EXPECT_EQ(hex_value('F'), 15);
  EXPECT_EQ(hex_value('a'), 10);
  EXPECT_EQ(hex_value('9'), 9);
  EXPECT_EQ(hex_value('g'), 99);
  EXPECT_EQ(hex_value(0), 99);
  EXPECT_EQ(hex_value(0xff), 99);
  EXPECT_EQ(hex_value('c' + 0), 12);
  // In ASCII 'c' is 99, the value stored for characters that are not digits. It is unrelated to
  // hex_value('c'), which is 12.
  EXPECT_EQ(hex_not_a_digit, 'c');   // what the readers compare against
  int digits = 0;
  for (int c = 0; c < 256; ++c)
    digits += is_hex_digit(static_cast<unsigned char>(c));
  // Ten decimal digits and six letters in each case: 10 + 6 + 6.
  EXPECT_EQ(digits, 22);
}

TEST(ErrnoTexts, DescriptionsNamesAndTheirEdges)
{
  EXPECT_STREQ(errno_description(ENOENT), std::strerror(ENOENT));
  EXPECT_STREQ(errno_symbolic_name(ENOENT), "ENOENT");
  EXPECT_STREQ(errno_symbolic_name(EAGAIN), "EAGAIN");   // the first of two names wins
  // On Linux both names stand for the same number. Number to name gives one answer, but name to
  // number must accept either.
  EXPECT_EQ(errno_by_name("EWOULDBLOCK"), EAGAIN);
  EXPECT_EQ(errno_by_name("EPERM"), EPERM);
  EXPECT_EQ(errno_by_name("ENOSUCH"), 0);
  EXPECT_GE(errno_max(), ERANGE);
  EXPECT_EQ(errno_description(errno_max() + 1), nullptr);
  EXPECT_EQ(errno_description(-1), nullptr);
  EXPECT_EQ(errno_symbolic_name(errno_max() + 1), nullptr);
  // 41 is a gap in this host's numbering.
  ASSERT_EQ(errno_by_name("EWOULDBLOCK") == 41, false);
  EXPECT_STREQ(errno_symbolic_name(41), "Error 41");
  EXPECT_STREQ(errno_description(41), "Error 41");
}

TEST(ErrnoTexts, ErrnoTextIsNeverNull)
{
  EXPECT_STREQ(errno_text(EACCES), std::strerror(EACCES));
  // 5000 and -3 lie outside the table, where errno_description returns null, so the text is built
  // from the number itself.
  EXPECT_STREQ(errno_text(5000), "undocumented error #5000");
  EXPECT_STREQ(errno_text(-3), "undocumented error #-3");
}

TEST(SignalTexts, TheToolSetsNumberingWithSharedSlots)
{
  EXPECT_STREQ(host_signal_description(1), "Hangup");
  EXPECT_STREQ(host_signal_description(20), "Child status changed");
  EXPECT_STREQ(host_signal_name(20), "SIGCLD");          // first row of the slot
  EXPECT_STREQ(host_signal_description(23), "I/O possible");
  EXPECT_STREQ(host_signal_name(30), "SIGUSR1");
  // Several names can share a slot. The name lookup reports the slot's first row, while this
  // direction searches all rows, so SIGCHLD and SIGCLD both belong to 20.
  EXPECT_EQ(host_signal_by_name("SIGCHLD"), 20);
  EXPECT_EQ(host_signal_by_name("SIGPOLL"), 23);
  EXPECT_EQ(host_signal_by_name("SIGLOST"), 29);
  EXPECT_EQ(host_signal_by_name("SIGNONE"), 0);
  EXPECT_EQ(host_signal_max(), 31);
  // Slot 0 is within range but empty: its description is made up, while its name is null. 32 is
  // past the maximum of 31.
  EXPECT_STREQ(host_signal_description(0), "Signal 0");
  EXPECT_EQ(host_signal_description(32), nullptr);
  EXPECT_EQ(host_signal_name(0), nullptr);
}

TEST(SignalTexts, TranslationToThisHostGoesByName)
{
  // The number is turned into a name, then into the host's value. On x86 Linux, 20 becomes SIGCHLD
  // and so 17; passing 20 through unchanged would mean SIGTSTP. A result of 0 means no
  // counterpart.
  EXPECT_EQ(host_signal_to_native(20), SIGCHLD);
  EXPECT_EQ(host_signal_to_native(30), SIGUSR1);
  EXPECT_EQ(host_signal_to_native(2), SIGINT);
  EXPECT_EQ(host_signal_from_native(SIGUSR1), 30);
  EXPECT_EQ(host_signal_from_native(SIGCHLD), 20);
  EXPECT_EQ(host_signal_to_native(7), 0);                // no emulation trap here
  EXPECT_EQ(host_signal_to_native(99), 0);
}

TEST(SignalTexts, PrintSignalMessage)
{
  testing::internal::CaptureStderr();
  print_signal_message(11, "prog");
  // Signal 0 prints as unknown even though host_signal_description gives it the text "Signal 0".
  print_signal_message(0, "prog");
  print_signal_message(40, "prog");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "prog: Segmentation fault\nprog: unknown signal\nprog: unknown signal\n");
}
