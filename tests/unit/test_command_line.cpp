// The option tables every program's parser and help read: an option is
// found by each of its names and by nothing else, and the help lists it in
// columns, its further lines under its first.
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace {

const std::vector<SOption> kOptions = {
    {1, "-s, --size", "SIZE", "the side\nin pixels"},
    {2, "--verbose", "", "say more"},
    {3, "--a-name-longer-than-the-column", "FILE", "help after two spaces"},
    {4, "--help, --version", "", ""},
};

TEST(CommandLineTest, OptionsAreFoundByEachNameAndNothingElse) {
  const struct {
    const char* arg;
    int iId;  // 0: none
  } cases[] = {{"-s", 1},  {"--size", 1}, {"--verbose", 2}, {"--help", 4}, {"--version", 4},
               {"-s,", 0}, {"--siz", 0},  {"--sizes", 0},   {"size", 0},   {"", 0},
               {"-", 0},   {"--", 0},     {"-s, --size", 0}};
  for (const auto& c : cases) {
    const SOption* option = FindOption(kOptions, c.arg);
    EXPECT_EQ(option ? option->iId : 0, c.iId) << "'" << c.arg << "'";
  }
}

TEST(CommandLineTest, HelpListsOptionsInColumns) {
  EXPECT_EQ(OptionList(kOptions, 20),
            "  -s, --size SIZE   the side\n"
            "                    in pixels\n"
            "  --verbose         say more\n"
            "  --a-name-longer-than-the-column FILE  help after two spaces\n"
            "  --help, --version\n");
}

}  // namespace
