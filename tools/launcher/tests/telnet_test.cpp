// The telnet byte rules a board's socket needs, on streams cut at awkward places: the
// caller's commands never reach the door as keys, and the door's 0xFF reaches the caller as a
// character. Portable rules, so they are tested here on the machine itself.
#include "telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;  // the caller's bytes hold NULs

struct TelnetCase {
  const char* name;
  std::vector<std::string> pieces;  // the caller's bytes, as they arrive
  std::string keys;                 // what the door should get
};

void PrintTo(const TelnetCase& row, std::ostream* out) {
  *out << row.name;
}

class TelnetInputTest : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetInputTest, PassesDataAndDropsCommands) {
  launcher::TelnetInput telnet;
  std::string keys;
  for (const std::string& piece : GetParam().pieces) telnet.feed(piece, keys);
  EXPECT_EQ(keys, GetParam().keys);
}

// The keys are letters past f, so no hex escape runs into them.
INSTANTIATE_TEST_SUITE_P(
    Streams, TelnetInputTest,
    ::testing::Values(
        TelnetCase{"plain", {"xyz\r"s}, "xyz\r"s},
        TelnetCase{"negotiation", {"g\xff\xfd\x01h"s}, "gh"s},
        TelnetCase{"negotiation_cut_after_iac", {"g\xff"s, "\xfb\x03h"s}, "gh"s},
        TelnetCase{"negotiation_cut_before_option", {"g\xff\xfc"s, "\x01h"s}, "gh"s},
        TelnetCase{"escaped_ff", {"\xff\xffx"s}, "\xffx"s},
        TelnetCase{"escaped_ff_cut", {"\xff"s, "\xff"s}, "\xff"s},
        TelnetCase{"one_byte_commands", {"\xff\xf1g\xff\xf6h"s}, "gh"s},
        TelnetCase{"subnegotiation", {"g\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0h"s}, "gh"s},
        TelnetCase{
            "subnegotiation_with_escaped_ff", {"\xff\xfa\x18\xff"s, "\xffq\xff"s, "\xf0z"s}, "z"s},
        TelnetCase{"option_byte_ff_is_not_data", {"\xff\xfd\xffk"s}, "k"s}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TelnetOutput, DoublesEveryFfAndNothingElse) {
  std::string out;
  launcher::escapeTelnetOutput("\x03"s + "1k\xff\xffz\r\n\x00"s, out);
  EXPECT_EQ(out, "\x03"s + "1k\xff\xff\xff\xffz\r\n\x00"s);
}

}  // namespace
