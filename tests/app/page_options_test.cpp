// The page's game takes --scene and --trace from the address and refuses the rest in
// one line, as the command line does.
#include <gtest/gtest.h>

#include <sstream>

#include "shell/options.h"

namespace uc {
namespace {

TEST(PageOptions, TakesSceneAndTraceAndRefusesTheRest) {
  struct Case {
    std::vector<std::string> args;
    const char* scene;
    const char* trace;
    const char* says;  // the refusal, or empty when the arguments are taken
  };
  const Case cases[] = {
      {{}, "", "", ""},
      {{"--trace", "/dev/stdout", "--scene", "showcase"}, "showcase", "/dev/stdout", ""},
      {{"--scene", "../game"}, "", "", "undercover: --scene \"../game\": must be a scene name\n"},
      {{"--scene", "a/b"}, "", "", "undercover: --scene \"a/b\": must be a scene name\n"},
      {{"--scene", ""}, "", "", "undercover: --scene \"\": must be a scene name\n"},
      {{"--trace", ""}, "", "", "undercover: --trace \"\": needs a file path\n"},
      {{"--trace"}, "", "", "undercover: --trace: needs a value\n"},
      {{"--headless"},
       "",
       "",
       "undercover: --headless: the page's game takes only --scene and --trace\n"},
      {{"--scene=game"},
       "",
       "",
       "undercover: --scene=game: the page's game takes only --scene and --trace\n"},
      {{"--scene", "game", "x\ny"},
       "",
       "",
       "undercover: x\\ny: the page's game takes only --scene and --trace\n"},
  };
  for (const Case& c : cases) {
    RunOptions o;
    std::ostringstream err;
    const auto done = parsePageOptions("undercover", c.args, o, err);
    EXPECT_EQ(err.str(), c.says);
    if (*c.says) {
      EXPECT_EQ(done, 2);
      continue;
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(o.scene, c.scene);
    EXPECT_EQ(o.trace, c.trace);
  }
}

}  // namespace
}  // namespace uc
