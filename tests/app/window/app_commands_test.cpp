// The application commands without a window: the command line's dispatch and its actions that
// wait for the analysis of a real clip, and every outcome of starting an export on real media
// with the real export engine and ffmpeg. Outputs are checked with ffprobe.
#include "app/window/app_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/base/message_queue.h"
#include "app/base/text_util.h"
#include "core/editor_state.h"
#include "core/text_table.h"
#include "export/export_engine.h"
#include "media/media_probe.h"
#include "support/test_support.h"
#include "ui/editor_screen.h"
#include "ui/ui_context.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;

class AppCommandsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        core::SetLanguage("ko");
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        screen_ = std::make_unique<ui::EditorScreen>(ctx_);
        CommandServices s;
        s.screen = screen_.get();
        s.engine = &engine_;
        s.importFiles = [this](const std::vector<std::string>& paths) { return Import(paths); };
        s.openExportProgress = [this](const std::vector<core::ExportItem>& items,
                                      const std::string& folder) {
            progressItems_ = items.size();
            progressFolder_ = folder;
        };
        s.defaultExportFolder = [this] { return dir_ / "default"; };
        commands_ = std::make_unique<AppCommands>(std::move(s));
        commands_->Install(ctx_);
    }

    core::EditorState& Ed() { return screen_->Editor(); }

    // Adds every existing file to the library, as the importer does before its probe.
    std::vector<int> Import(const std::vector<std::string>& paths) {
        std::vector<int> ids;
        for (const std::string& p : paths) {
            if (!test::FileExists(p)) continue;
            core::ImportRequest r;
            r.path = p;
            r.name = app::PathFileName(p);
            r.ext = "MP4";
            const int id = Ed().AddMedia(r);
            if (id >= 0) ids.push_back(id);
        }
        imported_.push_back(paths);
        return ids;
    }

    // The probe result arrives: applied to the editor, then the waiting actions run.
    void Analyse(int id) {
        const core::MediaItem* m = Ed().FindMedia(id);
        ASSERT_NE(m, nullptr);
        const media::ProbeOutcome o = media::ProbeMedia(m->path);
        Ed().ApplyAnalysis(id, o.ok, o.info.duration, o.info.width, o.info.height, o.info.fps);
        commands_->ApplyPending(id);
    }
    void Fail(int id) {
        Ed().ApplyAnalysis(id, false, 0, 0, 0, 0);
        commands_->ApplyPending(id);
    }

    // Waits for the export job's result.
    exporting::ExportResult WaitDone() {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            auto m = queue_.WaitTake(100ms);
            if (m && m->kind == app::kMsgExportDone)
                return *m->payload.As<exporting::ExportResult>();
        }
        ADD_FAILURE() << "no export result";
        return {};
    }

    test::TempDir dir_;
    ui::UIContext ctx_;
    std::unique_ptr<ui::EditorScreen> screen_;
    app::MessageQueue queue_;
    exporting::ExportEngine engine_{&queue_};
    std::unique_ptr<AppCommands> commands_;
    std::vector<std::vector<std::string>> imported_;
    size_t progressItems_ = 0;
    std::string progressFolder_;
};

CommandLine Parse(const std::vector<std::string>& args, const std::string& cwd) {
    return ParseCommandLine(args, cwd);
}

TEST_F(AppCommandsFixture, ProjectsMediaAndOptionsAreDispatchedByTheRule) {
    const std::string project = dir_ / "p.ZXP";
    ASSERT_TRUE(commands_->SaveProjectTo(project));
    Ed().doc.projectName = "before";
    // One project path with options: the options are ignored with a Warn line each.
    test::LogCapture log;
    commands_->HandleCommandLine(Parse({"--split", "3", "--pos", "4", project}, "/"));
    EXPECT_EQ(Ed().doc.projectName, "p");
    EXPECT_TRUE(imported_.empty());
    EXPECT_TRUE(log.Contains("--split/--interval 은 .zxp 프로젝트에 적용되지 않음 — 무시"));
    EXPECT_TRUE(log.Contains("--pos 는 .zxp 프로젝트에 적용되지 않음 — 무시"));
    EXPECT_EQ(commands_->Pending().splitMediaId, -1);

    // A project with media goes to the import like any other path.
    commands_->HandleCommandLine(Parse({project, "a.mp4"}, dir_.path()));
    ASSERT_EQ(imported_.size(), 1u);
    EXPECT_EQ(imported_[0], (std::vector<std::string>{project, dir_ / "a.mp4"}));

    // No import started: nothing waits, and the option message is not kept.
    commands_->HandleCommandLine(Parse({"--split", "3", "--pos=x", "missing.mp4"}, dir_.path()));
    EXPECT_EQ(commands_->Pending().splitMode, 0);
    EXPECT_TRUE(commands_->Pending().message.empty());

    // No paths at all: the option message shows at once.
    Ed().doc.statusText.clear();
    commands_->HandleCommandLine(Parse({"--interval", "0"}, "/"));
    EXPECT_EQ(Ed().doc.statusText, "--split/--interval 값이 잘못되었습니다");
}

TEST_F(AppCommandsFixture, WaitingActionsApplyToTheFirstMediaOnceItIsAnalysed) {
    const std::string clip = dir_ / "clip.mp4";  // 2 s at 25 fps: the last frame at 1.96 s
    ASSERT_TRUE(test::MakeVideo(clip, 2.0, 25, true));
    const std::string other = dir_ / "other.mp4";
    ASSERT_TRUE(test::MakeVideo(other, 1.0, 25, false));

    commands_->HandleCommandLine(
        Parse({"--split", "4", "--pos", "9999", "--interval", "x", "clip.mp4", "other.mp4"},
              dir_.path()));
    ASSERT_EQ(Ed().doc.media.size(), 2u);
    const int first = Ed().doc.media[0].id;
    const int second = Ed().doc.media[1].id;
    // --interval x after --split 4: the split stays, the error waits for both analyses.
    EXPECT_EQ(commands_->Pending().splitMode, 1);
    EXPECT_EQ(commands_->Pending().messageIds, (std::vector<int>{first, second}));

    Analyse(second);  // not the first media: no split, no seek, the message still waits
    EXPECT_TRUE(Ed().doc.ranges[first].empty());
    EXPECT_FALSE(commands_->Pending().message.empty());

    Analyse(first);
    ASSERT_EQ(Ed().doc.ranges[first].size(), 4u);
    EXPECT_NEAR(Ed().doc.ranges[first][1].s, 0.5, 1e-6);
    EXPECT_EQ(Ed().doc.activeId, first);
    // Past the end: half a frame before the last frame, so the player shows the last frame.
    const double pos = Ed().doc.sourcePos;
    EXPECT_NEAR(pos, 1.96 - 0.02, 0.005);
    EXPECT_EQ(static_cast<int>(std::ceil((pos - 0.005) * 25)), 49);
    EXPECT_TRUE(commands_->Pending().startAtPos);
    EXPECT_EQ(Ed().doc.statusText, "--split/--interval 값이 잘못되었습니다");
    EXPECT_EQ(commands_->Pending().splitMode, 0);
    EXPECT_EQ(commands_->Pending().pos, -1);
    EXPECT_TRUE(commands_->Pending().message.empty());
}

TEST_F(AppCommandsFixture, AFailedAnalysisDropsTheWaitingActionsAndItsMessage) {
    const std::string clip = dir_ / "clip.mp4";
    ASSERT_TRUE(test::MakeVideo(clip, 1.0, 25, false));
    commands_->HandleCommandLine(Parse({"--split", "2", "--pos", "nope", clip}, "/"));
    const int id = Ed().doc.media.at(0).id;
    Fail(id);
    EXPECT_TRUE(Ed().doc.media.empty());
    EXPECT_NE(Ed().doc.statusText, "--pos 값이 잘못되었습니다");
    EXPECT_EQ(commands_->Pending().splitMode, 0);
    EXPECT_TRUE(commands_->Pending().message.empty());

    // Removing the awaited media prunes the message unseen.
    commands_->HandleCommandLine(Parse({"--pos", "nope", clip}, "/"));
    ASSERT_EQ(commands_->Pending().messageIds.size(), 1u);
    Ed().RemoveMedia(commands_->Pending().messageIds[0]);
    EXPECT_TRUE(commands_->Pending().messageIds.empty());
    EXPECT_TRUE(commands_->Pending().message.empty());
}

TEST_F(AppCommandsFixture, StartingAnExportReportsEachOutcome) {
    const std::string clip = dir_ / "src/clip.mp4";
    ASSERT_EQ(::mkdir((dir_ / "src").c_str(), 0755), 0);
    ASSERT_TRUE(test::MakeVideo(clip, 2.0, 25, true));
    core::ExportSettings settings;

    // Nothing on the timeline.
    commands_->StartExport(settings);
    EXPECT_EQ(Ed().doc.statusText, "내보낼 수 있는 구간이 없습니다");

    commands_->HandleCommandLine(Parse({clip}, "/"));
    const int id = Ed().doc.media.at(0).id;
    Analyse(id);
    Ed().doc.ranges[id] = {{0.2, 1.2}};
    Ed().SelectMedia(id);
    Ed().AddRangesToTimeline();
    ASSERT_EQ(Ed().doc.clips.size(), 1u);

    // ffmpeg nowhere to be found.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_ / "empty").c_str(), 1);
    unsetenv("ZOLVEX_FFMPEG_DIR");
    commands_->StartExport(settings);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(Ed().doc.statusText,
              "ffmpeg 을(를) 찾을 수 없습니다 — 프로그램 폴더 또는 ffmpeg 폴더에 넣어주세요");
    EXPECT_TRUE(progressFolder_.empty());

    // Started into a folder whose parents do not exist yet; a second start while it runs is
    // refused and leaves the job alone.
    test::LogCapture log;
    const std::string nested = dir_ / "deep/er/out";
    settings.outputDir = nested;
    commands_->StartExport(settings);
    ASSERT_TRUE(engine_.Running());
    EXPECT_EQ(progressFolder_, nested);
    EXPECT_EQ(progressItems_, 1u);
    EXPECT_TRUE(log.Contains("내보내기 시작: " + nested));
    commands_->StartExport(settings);
    EXPECT_EQ(Ed().doc.statusText, "이미 내보내기가 진행 중입니다");
    const exporting::ExportResult r = WaitDone();
    ASSERT_TRUE(r.ok) << r.reason;
    ASSERT_EQ(r.outputs.size(), 1u);
    const test::ProgramResult probe =
        test::RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                          "default=nw=1:nk=1", r.outputs[0]});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NEAR(std::stod(probe.out), 1.0, 0.15);
    EXPECT_EQ(app::PathFileName(r.outputs[0]).empty(), false);
    EXPECT_EQ(r.outputs[0].rfind(nested + "/", 0), 0u);

    // Next to the source.
    settings.outputDir.clear();
    settings.saveToSourceFolder = true;
    commands_->StartExport(settings);
    const exporting::ExportResult next = WaitDone();
    ASSERT_TRUE(next.ok) << next.reason;
    EXPECT_EQ(next.outputs.at(0).rfind(dir_ / "src/", 0), 0u);
}

TEST_F(AppCommandsFixture, EveryFileChooserSaysSoWhenNoneCanBeShown) {
    // No portal (the bus address leads nowhere) and neither zenity nor kdialog on the path.
    ASSERT_EQ(::mkdir((dir_ / "nobin").c_str(), 0755), 0);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string oldBusValue = oldBus ? oldBus : "";
    setenv("PATH", (dir_ / "nobin").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ / "no-bus").c_str(), 1);

    FileDialogs dialogs(&queue_);
    CommandServices s;
    s.screen = screen_.get();
    s.engine = &engine_;
    s.dialogs = &dialogs;
    AppCommands commands(std::move(s));
    commands.Install(ctx_);

    int answers = 0;
    const struct {
        const char* what;
        std::function<void()> ask;
    } cases[] = {
        {"import media",
         [&] { ctx_.pickMediaFiles([&](std::vector<std::string> p) { answers += p.empty(); }); }},
        {"export folder",
         [&] { ctx_.pickExportFolder([&](std::string f) { answers += f.empty(); }); }},
        {"save project", [&] { Ed().SaveProject(); }},
        {"open project", [&] { Ed().onOpenProject(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ed().doc.statusText.clear();
        c.ask();
        auto m = queue_.WaitTake(10s);
        ASSERT_TRUE(m);
        EXPECT_TRUE(dialogs.Handle(*m));
        EXPECT_EQ(Ed().doc.statusText,
                  "파일 선택 창을 열 수 없습니다 — zenity 또는 kdialog를 설치하세요");
    }
    EXPECT_EQ(answers, 2) << "the pickers still answer, with nothing chosen";
    EXPECT_FALSE(test::FileExists(dir_ / "새 프로젝트_01.zxp"));

    setenv("PATH", oldPath.c_str(), 1);
    if (oldBus) {
        setenv("DBUS_SESSION_BUS_ADDRESS", oldBusValue.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

}  // namespace
}  // namespace zx::platform
