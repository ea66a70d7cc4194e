// The application's command line read into paths, options and the option message: one table
// of argument lists with what each must give.
#include "app/window/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "support/test_support.h"

namespace zx::platform {
namespace {

// The table compares whole messages, and the expected posError is found by searching for
// kPosError, so both constants must match the parser's Korean text exactly.
const std::string kSplitError = "--split/--interval 값이 잘못되었습니다";
const std::string kPosError = "--pos 값이 잘못되었습니다";

// Each row is parsed with "/w" as the base folder, so a relative "a.mp4" is expected as "/w/a.mp4"
// while "/abs/b.mov" stays as it is. A refused value is still consumed: "--split 1 a.mp4" gives
// one path, not two.
TEST(CommandLineTest, ArgumentListsGiveTheirPathsOptionsAndMessage) {
    // The expected messages are Korean, so the language is set here instead of relying on what an
    // earlier test left behind.
    core::SetLanguage("ko");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> paths;
        // In the rows below, 0 means no accepted split, 1 a value from --split and 2 a value from
        // --interval; splitValue stays 0 when the mode is 0.
        int splitMode;
        double splitValue;
        // -1 stands for no accepted position, which is why "--pos -1" must be refused. Minutes are
        // folded into seconds: "1:30" gives 1 * 60 + 30 = 90.
        double pos;
        std::string message;
    };
    // The split error comes first even when --pos fails earlier in the list. The escaped bytes are
    // the UTF-8 form of a middle dot, with a space on each side.
    const std::string both = kSplitError + " \xC2\xB7 " + kPosError;
    // Repeated options follow two rules. A bad later --split keeps the earlier value but still
    // reports the error, while for --pos the last one decides alone, so "x" then "5" gives 5 and
    // no message. Overflow differs too: 99999999999 does not fit an int and becomes INT_MAX, but
    // 1e999 becomes infinity as a double and is refused.
    const Case cases[] = {
        {"nothing", {}, {}, 0, 0, -1, ""},
        {"split 1 is refused, its value consumed",
         {"--split", "1", "a.mp4"},
         {"/w/a.mp4"},
         0,
         0,
         -1,
         kSplitError},
        {"split with trailing letters",
         {"--split", "5x", "a.mp4"},
         {"/w/a.mp4"},
         0,
         0,
         -1,
         kSplitError},
        {"split as the last argument", {"a.mp4", "--split"}, {"/w/a.mp4"}, 0, 0, -1, kSplitError},
        {"split 4", {"--split", "4"}, {}, 1, 4, -1, ""},
        {"split overflow saturates", {"--split", "99999999999"}, {}, 1, INT_MAX, -1, ""},
        {"split with a leading space", {"--split", " 5"}, {}, 0, 0, -1, kSplitError},
        {"split with a plus sign", {"--split", "+5"}, {}, 0, 0, -1, kSplitError},
        {"split negative", {"--split", "-5"}, {}, 0, 0, -1, kSplitError},
        {"interval 0", {"--interval", "0"}, {}, 0, 0, -1, kSplitError},
        {"interval negative", {"--interval", "-2"}, {}, 0, 0, -1, kSplitError},
        {"interval 2.5", {"--interval", "2.5"}, {}, 2, 2.5, -1, ""},
        {"interval with an exponent", {"--interval", "1e1"}, {}, 2, 10, -1, ""},
        {"interval inf", {"--interval", "inf"}, {}, 0, 0, -1, kSplitError},
        {"interval nan", {"--interval", "nan"}, {}, 0, 0, -1, kSplitError},
        {"interval hexadecimal", {"--interval", "0x10"}, {}, 0, 0, -1, kSplitError},
        {"interval overflowing to infinity", {"--interval", "1e999"}, {}, 0, 0, -1, kSplitError},
        {"a later split replaces an earlier one",
         {"--split", "3", "--interval", "4"},
         {},
         2,
         4,
         -1,
         ""},
        {"an invalid later split keeps the earlier one",
         {"--split", "3", "--split", "x"},
         {},
         1,
         3,
         -1,
         kSplitError},
        {"pos= with minutes", {"--pos=1:30"}, {}, 0, 0, 90, ""},
        {"pos with a separate value", {"--pos", "90"}, {}, 0, 0, 90, ""},
        {"pos= with nothing after it", {"--pos="}, {}, 0, 0, -1, kPosError},
        {"pos -1", {"--pos", "-1"}, {}, 0, 0, -1, kPosError},
        {"pos as the last argument", {"--pos"}, {}, 0, 0, -1, kPosError},
        {"the last pos decides", {"--pos", "x", "--pos", "5"}, {}, 0, 0, 5, ""},
        {"both errors, split first", {"--pos=x", "--split", "1"}, {}, 0, 0, -1, both},
        {"-- ends the options",
         {"--", "--split", "3", "--pos=1"},
         {"/w/--split", "/w/3", "/w/--pos=1"},
         0,
         0,
         -1,
         ""},
        {"file URI with escapes",
         {"file:///tmp/a%20b/%ED%95%9C.mp4"},
         {"/tmp/a b/한.mp4"},
         0,
         0,
         -1,
         ""},
        {"file URI on localhost", {"file://localhost/v/x.mkv"}, {"/v/x.mkv"}, 0, 0, -1, ""},
        {"file URI of another host is kept",
         {"file://nas/v/x.mkv"},
         {"file://nas/v/x.mkv"},
         0,
         0,
         -1,
         ""},
        {"file URI with a bad escape is kept",
         {"file:///v/%zz.mp4"},
         {"file:///v/%zz.mp4"},
         0,
         0,
         -1,
         ""},
        {"file URI after --", {"--", "file:///v/a.mp4"}, {"/v/a.mp4"}, 0, 0, -1, ""},
        {"relative and absolute paths",
         {"clips/a.mp4", "/abs/b.mov"},
         {"/w/clips/a.mp4", "/abs/b.mov"},
         0,
         0,
         -1,
         ""},
        {"a single dash is a path", {"-", "-x.mp4"}, {"/w/-", "/w/-x.mp4"}, 0, 0, -1, ""},
        {"unknown options are ignored",
         {"--foo", "--Split", "3", "a.mp4"},
         {"/w/3", "/w/a.mp4"},
         0,
         0,
         -1,
         ""},
        {"bytes are kept as given", {"\xFF\xFE.mp4"}, {"/w/\xFF\xFE.mp4"}, 0, 0, -1, ""},
        {"project and media",
         {"p.zxp", "a.mp4", "--split", "2"},
         {"/w/p.zxp", "/w/a.mp4"},
         1,
         2,
         -1,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine got = ParseCommandLine(c.args, "/w");
        EXPECT_EQ(got.paths, c.paths);
        EXPECT_EQ(got.splitMode, c.splitMode);
        EXPECT_DOUBLE_EQ(got.splitValue, c.splitValue);
        EXPECT_DOUBLE_EQ(got.pos, c.pos);
        // The flag needs no column of its own: it is expected exactly when the row's message
        // contains the position error, alone or after the split error.
        EXPECT_EQ(got.posError, c.message.find(kPosError) != std::string::npos);
        EXPECT_EQ(got.optionMessage, c.message);
    }
}

// One call covers three outcomes: "zz" is consumed by --split and "nope" by --pos, so "--what" is
// read as an option in its own right and reported as unknown.
TEST(CommandLineTest, OptionErrorsAreLoggedWithTheirText) {
    test::LogCapture log;
    ParseCommandLine({"--split", "zz", "--pos", "nope", "--what"}, "/");
    EXPECT_TRUE(log.Contains("명령행 옵션 값 오류: --split"));
    EXPECT_TRUE(log.Contains("명령행 --pos 값 오류: \"nope\""));
    EXPECT_TRUE(log.Contains("알 수 없는 명령행 옵션: --what"));
}

// The same "--help" counts or not depending on what precedes it: after "--split 3" the value is
// already taken, so it is an option again.
TEST(CommandLineTest, HelpIsAskedOnlyAmongTheOptions) {
    struct Case {
        std::vector<std::string> args;
        bool help;
    };
    const Case cases[] = {
        {{"--help"}, true},
        {{"a.mp4", "--split", "3", "--help"}, true},
        {{"--", "--help"}, false},       // a path after the end of the options
        {{"--split", "--help"}, false},  // the value of --split
        {{"--pos", "--help"}, false},    // the value of --pos
        {{"--pos=1", "--help"}, true},   // --pos= carries its own value
        {{"--helpful", "-h"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        // Joined only to label a failure with the argument list; the empty list gives an empty
        // label.
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(AsksForHelp(c.args), c.help) << joined;
    }
}

// The names come from the usage text itself, so an option added there is checked here without
// editing a list.
TEST(CommandLineTest, EveryOptionTheUsageNamesIsOneTheParserKnows) {
    // Each "--name" the usage lists is read by the parser, never logged as unknown or taken
    // as a path; --version and --help are answered before the window opens.
    const std::string usage(UsageText());
    std::vector<std::string> named;
    // A name starts after two spaces and runs to the next space. For "  --pos X" found at 0, the
    // space is at 7, so 7 - 0 - 2 = 5 characters are taken.
    for (size_t at = usage.find("  --"); at != std::string::npos; at = usage.find("  --", at + 1)) {
        const size_t end = usage.find(' ', at + 2);
        named.push_back(usage.substr(at + 2, end - at - 2));
    }
    // Without this minimum, a change in the usage layout that left no names to find would let the
    // loop below pass without checking anything.
    ASSERT_GE(named.size(), 6u) << usage;
    for (const std::string& name : named) {
        if (name == "--version" || name == "--help") continue;
        test::LogCapture log;
        // "2" is a value both --split and --interval accept. A name mistaken for a path would show
        // up as "/w/--name", which the search for "--" below catches.
        const CommandLine c = ParseCommandLine({name, "2", "a.mp4"}, "/w");
        EXPECT_FALSE(log.Contains("알 수 없는 명령행 옵션")) << name;
        for (const std::string& p : c.paths) EXPECT_EQ(p.find("--"), std::string::npos) << name;
    }
    EXPECT_TRUE(AsksForHelp({"--help"}));
}

// A project needs exactly one path, with the extension matched in any case and a name before it; a
// second path of either kind makes it false.
TEST(CommandLineTest, OneProjectPathInAnyCaseIsAProject) {
    struct Case {
        std::vector<std::string> paths;
        bool project;
    };
    const Case cases[] = {
        {{"/p/a.zxp"}, true},
        {{"/p/A.ZXP"}, true},
        {{".zxp"}, false},  // nothing before the extension
        {{"/p/a.zxp", "/p/b.zxp"}, false},
        {{"/p/a.zxp", "/p/b.mp4"}, false},
        {{"/p/a.mp4"}, false},
    };
    for (const Case& c : cases) {
        CommandLine line;
        line.paths = c.paths;
        // The label reads the first path, so every row needs at least one; front() on an empty
        // list would be undefined.
        EXPECT_EQ(IsProjectCommandLine(line), c.project) << c.paths.front();
    }
}

}  // namespace
}  // namespace zx::platform
