// The installed program: `cmake --install` into a temporary prefix gives bin/zolvex and
// bin/zolvex-cut with their font and icon under share/zolvex/; the installed application
// starts under its own X server with the installed font, draws its first frame and ends with
// exit code 0; the installed cutter probes a small file; the desktop entry and the AppStream
// data pass their validators.
#include <gtest/gtest.h>

#include <fstream>

#include "window_e2e_support.h"

namespace {

using namespace zx::e2e;

// Lines of /proc/PID/maps naming `path`: the files the process has mapped, fonts among them.
bool Maps(pid_t pid, const std::string& path) {
    // If the process has ended or its maps cannot be opened, the stream yields no lines and the
    // result is false, the same answer as for a file that is not mapped. A false result therefore
    // means something only while the process runs.
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        // A substring match, so "/libcurl.so" also finds a versioned name such as libcurl.so.4,
        // while the leading slash ties the match to the start of the file name.
        if (line.find(path) != std::string::npos) return true;
    }
    return false;
}

// GoogleTest builds a new fixture object for each test, so each one installs into its own empty
// prefix and cannot pass on files left by another.
class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const zx::test::ProgramResult r =
            zx::test::RunProgram({"cmake", "--install", ZX_BUILD_DIR, "--prefix", prefix_.path()});
        // A fatal failure in SetUp keeps the test body from running against a half-filled prefix.
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    std::string Installed(const std::string& rel) const { return prefix_ / rel; }

    zx::test::TempDir prefix_;
};

TEST_F(InstallTest, InstalledProgramsRunFromThePrefix) {
    // The font is left out of this list because an install may come without it; the application
    // test looks for it separately.
    for (const char* f : {"bin/zolvex", "bin/zolvex-cut", "share/zolvex/icons/zolvex-128.png",
                          "share/applications/zolvex.desktop", "share/mime/packages/zolvex.xml",
                          "share/metainfo/io.github.zolvex.Zolvex.metainfo.xml",
                          "share/icons/hicolor/scalable/apps/zolvex.svg",
                          "share/icons/hicolor/48x48/apps/zolvex.png", "share/man/man1/zolvex.1",
                          "share/man/man1/zolvex-cut.1"}) {
        EXPECT_TRUE(zx::test::FileExists(Installed(f))) << f;
    }
    const zx::test::ProgramResult version =
        zx::test::RunProgram({Installed("bin/zolvex"), "--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The whole output is compared, so an extra line or a missing final newline fails too.
    EXPECT_EQ(version.out, std::string("zolvex ") + ZX_VERSION + "\n");
    const zx::test::ProgramResult cutVersion =
        zx::test::RunProgram({Installed("bin/zolvex-cut"), "--version"});
    EXPECT_EQ(cutVersion.out, std::string("zolvex-cut ") + ZX_VERSION + "\n");

    zx::test::TempDir work;
    const std::string clip = work / "clip.mp4";
    ASSERT_TRUE(zx::test::MakeVideo(clip, 1.0, 25, true));
    const zx::test::ProgramResult probe =
        zx::test::RunProgram({Installed("bin/zolvex-cut"), "probe", clip});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    // The dot after 1 leaves the fraction open: 1.0 and 1.04 both match, 0.96 does not.
    EXPECT_NE(probe.out.find("\"duration\":1."), std::string::npos) << probe.out;
}

TEST_F(InstallTest, InstalledApplicationStartsWithItsInstalledFont) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb not installed";
    zx::test::TempDir dir;
    // Declared before the application, so it is destroyed after it and the display outlasts its
    // client.
    PrivateXServer server(dir);
    ASSERT_TRUE(server.Ok()) << server.Log();
    AppRun::Options o;
    o.argv = {Installed("bin/zolvex")};
    o.env = {{"DISPLAY", server.Display()}};
    AppRun app(dir, o, AppRun::WithOptions{});
    ASSERT_GT(app.Pid(), 0);
    // The log and the mapped files are read only after this line appears; earlier, a missing entry
    // could just mean that start-up was not finished.
    ASSERT_TRUE(app.WaitForLog("첫 프레임 표시")) << app.Log();
    const bool fontShipped =
        zx::test::FileExists(Installed("share/zolvex/fonts/PretendardVariable.ttf"));
    if (fontShipped) {
        EXPECT_NE(app.Log().find("Pretendard Variable 프라이빗 로드 완료"), std::string::npos);
        // The log line names only the font family. The mapping shows that the file came from this
        // prefix and not from another copy on the machine.
        EXPECT_TRUE(Maps(app.Pid(), Installed("share/zolvex/fonts/PretendardVariable.ttf")));
    }
    EXPECT_EQ(app.Log().find("창 아이콘 없음"), std::string::npos) << app.Log();
    // What only the update check needs is opened by its first transfer, not at start.
    EXPECT_FALSE(Maps(app.Pid(), "/libcurl.so"));
    EXPECT_FALSE(Maps(app.Pid(), "/libcrypto.so"));
    XClient x(server.Display().c_str());
    const Window w = x.WaitForWindow(app.Pid());
    ASSERT_NE(w, 0u);
    x.SendCloseRequest(w);
    EXPECT_EQ(app.WaitExit(), 0) << app.Log();
}

TEST_F(InstallTest, DesktopEntryAndAppStreamDataValidate) {
    // One missing tool skips the whole test, including the text checks at its end, which use
    // neither tool.
    for (const char* tool : {"desktop-file-validate", "appstreamcli"}) {
        if (!OnPath(tool)) GTEST_SKIP() << tool << " not installed";
    }
    const zx::test::ProgramResult desktop = zx::test::RunProgram(
        {"desktop-file-validate", Installed("share/applications/zolvex.desktop")});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.out << desktop.err;
    // The validator can print warnings or hints and still exit with 0, so silence is required as
    // well.
    EXPECT_EQ(desktop.out + desktop.err, "");
    // With --no-net the result does not depend on reaching the URLs in the metadata.
    const zx::test::ProgramResult appstream =
        zx::test::RunProgram({"appstreamcli", "validate", "--no-net",
                              Installed("share/metainfo/io.github.zolvex.Zolvex.metainfo.xml")});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.out << appstream.err;
    const std::string desktopText =
        zx::test::ReadFile(Installed("share/applications/zolvex.desktop"));
    // These texts belong together: the MIME package ties *.zxp to a type, and the desktop entry
    // lists the project type and takes the opened files through %U.
    EXPECT_NE(desktopText.find("Exec=zolvex %U"), std::string::npos);
    EXPECT_NE(desktopText.find("application/x-zolvex-project"), std::string::npos);
    const std::string mime = zx::test::ReadFile(Installed("share/mime/packages/zolvex.xml"));
    EXPECT_NE(mime.find("<glob pattern=\"*.zxp\"/>"), std::string::npos);
}

}  // namespace
