// Export from the real main window, in this process under an X server of its own: two
// barcoded clips are imported by a drop, segments are marked and added with the keys, the
// export is started and the progress dialog is driven with real mouse input. What the job
// wrote is read back with ffprobe and the barcode, never through the code under test.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/base/settings_store.h"
#include "app/window/sdl_main_window.h"
#include "core/editor_state.h"
#include "core/text_table.h"
#include "export/export_engine.h"
#include "export/export_itest_media.h"
#include "gfx/recording_renderer.h"
#include "media/thumb_store.h"
#include "support/test_support.h"
#include "ui/editor_screen.h"
#include "ui/export_progress_modal.h"
#include "ui/export_setup_modal.h"
#include "ui/popup_list.h"

#define ZX_E2E_NO_XLIB
#include "in_window_input.h"
#include "window_e2e_support.h"

namespace zx::platform {
namespace {

using namespace std::chrono_literals;
using Zone = ui::ExportProgressModal::Zone;
using State = ui::ExportProgressModal::State;
namespace itest = exporting::itest;

constexpr int kFps = 25;

// The window shows the language of the test's environment.
std::string Tr(const char* korean) {
    return std::string(core::Tr(korean));
}

// The state letter of /proc/<pid>/stat ('T' when stopped), 0 when the process is gone.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? 0 : all[close + 2];
}

class ExportE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(e2e::StartPrivateDisplay(dir_, &server_)) << server_->Log();
        if (!e2e::HasDisplay()) GTEST_SKIP() << "no DISPLAY";
        e2e::UseTestFolders(dir_);
        setenv("ZOLVEX_SCALE", "1", 1);
        setenv("ZOLVEX_AUDIO_OUTPUT", "null", 1);
        // The job's temporary folder, to see that it goes away.
        ASSERT_EQ(::mkdir(tmp_.c_str(), 0755), 0);
        setenv("TMPDIR", tmp_.c_str(), 1);
        app::WriteSetting("HideWelcomeGuide", "1");
        ASSERT_EQ(::mkdir(out_.c_str(), 0755), 0);
        itest::SourceSpec spec;
        spec.seconds = 2.0;
        spec.fps = kFps;
        spec.keyint = 25;  // keyframes at 0 s and 1 s
        ASSERT_TRUE(itest::MakeSource(a_, spec));
        ASSERT_TRUE(itest::MakeSource(b_, spec));
        hashA_ = itest::FileHash(a_);
        hashB_ = itest::FileHash(b_);
    }
    void TearDown() override {
        window_.reset();
        unsetenv("ZOLVEX_SCALE");
        unsetenv("ZOLVEX_AUDIO_OUTPUT");
        unsetenv("TMPDIR");
        core::SetLanguage("ko");
    }

    // The window with both clips imported by one drop and analysed.
    void StartWithMedia() {
        window_ = std::make_unique<MainWindow>();
        ASSERT_TRUE(window_->Create());
        screen_ = window_->Screen();
        ASSERT_TRUE(PumpUntil([this] { return screen_->bounds.w >= 1240; }));
        SDL_Event e{};
        e.type = SDL_DROPBEGIN;
        Push(e);
        for (const std::string* p : {&a_, &b_}) {
            e.type = SDL_DROPFILE;
            e.drop.file = SDL_strdup(p->c_str());
            Push(e);
        }
        e.type = SDL_DROPCOMPLETE;
        e.drop.file = nullptr;
        Push(e);
        ASSERT_TRUE(PumpUntil([this] {
            if (Ed().doc.media.size() != 2) return false;
            for (const core::MediaItem& m : Ed().doc.media) {
                if (m.analyzing || m.keyframes.empty()) return false;
            }
            return true;
        }));
        for (const core::MediaItem& m : Ed().doc.media) {
            (m.path == a_ ? idA_ : idB_) = m.id;
        }
        screen_->Settings().outputDir = out_;
    }

    core::EditorState& Ed() { return screen_->Editor(); }
    exporting::ExportEngine& Engine() { return *window_->Services().Export(); }
    ui::ExportProgressModal* Dialog() { return screen_->ProgressDialog(); }

    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    // Handles what is queued, then waits for a frame drawn after it (zones are placed while
    // painting, so the next input must see a painted frame).
    void Pump() { ASSERT_TRUE(e2e::PumpOneFrame(*window_, screen_, 60s)); }
    template <class F>
    bool PumpUntil(F condition, std::chrono::seconds limit = 60s) {
        return e2e::PumpWindowUntil(*window_, condition, limit);
    }
    void Key(SDL_Keycode sym, SDL_Scancode code, uint16_t mod = KMOD_NONE) {
        ASSERT_TRUE(e2e::PushKeyPress(sym, code, mod));
        Pump();
    }
    void Mouse(uint32_t type, ui::Pt p) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = static_cast<int>(p.x);
            e.motion.y = static_cast<int>(p.y);
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = 1;
            e.button.x = static_cast<int>(p.x);
            e.button.y = static_cast<int>(p.y);
        }
        Push(e);
    }
    // A click on a zone of the progress dialog, handled at once.
    void Click(Zone z) {
        ASSERT_NE(Dialog(), nullptr);
        const ui::Rect r = Dialog()->ZoneRect(z);
        ASSERT_GT(r.w, 0) << "zone not offered: " << static_cast<int>(z);
        const ui::Pt c = r.Center();
        Mouse(SDL_MOUSEMOTION, c);
        Mouse(SDL_MOUSEBUTTONDOWN, c);
        Mouse(SDL_MOUSEBUTTONUP, c);
        window_->ProcessEvents();
    }

    // Marks [first, end) frames of a clip with "[" and "]" and adds it to the timeline.
    void AddSegment(int id, int first, int end) {
        Ed().SelectMedia(id);
        Ed().SeekSource(static_cast<double>(first) / kFps);
        Key(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET);
        Ed().SeekSource(static_cast<double>(end) / kFps);
        Key(SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET);
        const std::size_t clips = Ed().doc.clips.size();
        Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        ASSERT_EQ(Ed().doc.clips.size(), clips + 1);
    }

    // Waits until the window has shrunk to the open dialog's frame: input must see that layout.
    void Settle() {
        ASSERT_TRUE(PumpUntil([this] {
            ui::ModalHost* d = screen_->ActiveDialog();
            return d && screen_->bounds.w == d->Width() &&
                   screen_->bounds.h == d->ContentHeight() + ui::ModalHost::kHeaderHeight;
        })) << screen_->bounds.w
            << "x" << screen_->bounds.h;
        Pump();
    }
    void ClickAt(ui::Pt p) {
        Mouse(SDL_MOUSEMOTION, p);
        Mouse(SDL_MOUSEBUTTONDOWN, p);
        Mouse(SDL_MOUSEBUTTONUP, p);
        Pump();
    }

    // Ctrl+Enter opens the setup dialog over the timeline; it is used once its analysis is in.
    ui::ExportSetupModal* OpenSetup() {
        Key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL);
        auto* setup = dynamic_cast<ui::ExportSetupModal*>(screen_->ActiveDialog());
        EXPECT_NE(setup, nullptr);
        if (!setup) return nullptr;
        EXPECT_TRUE(PumpUntil([setup] { return setup->AnalysisReady(); }));
        Settle();
        return setup;
    }
    void ClickPart(ui::ExportSetupModal* setup, ui::ExportSetupModal::Part p) {
        const ui::Rect r = setup->PartRect(p);
        ASSERT_GT(r.w, 0) << "part not shown: " << static_cast<int>(p);
        ASSERT_TRUE(setup->PartEnabled(p)) << static_cast<int>(p);
        ClickAt(r.Center());
        if (screen_->ActiveDialog() == setup) Settle();
    }
    // Opens a dropdown and picks its row `row`.
    void PickRow(ui::ExportSetupModal* setup, ui::ExportSetupModal::Part select, int row) {
        ClickPart(setup, select);
        ui::PopupList* list = setup->Dropdown();
        ASSERT_NE(list, nullptr);
        const ui::Rect b = list->bounds;
        ClickAt({b.x + b.w / 2, b.y + 1 + ui::PopupList::kRowHeight * (row + 0.5f)});
        ASSERT_EQ(setup->Dropdown(), nullptr);
        Settle();
    }
    void SetCheck(ui::ExportSetupModal* setup, ui::ExportSetupModal::Part p, bool on, bool now) {
        if (now != on) ClickPart(setup, p);
    }
    // Start: the setup dialog gives way to the progress dialog of the started job.
    void StartFromSetup(ui::ExportSetupModal* setup) {
        ClickPart(setup, ui::ExportSetupModal::Part::StartButton);
        ASSERT_NE(Dialog(), nullptr) << Ed().doc.statusText;
        EXPECT_TRUE(Dialog()->Running());
        Settle();
    }

    // Starts the export of the timeline with the screen's settings; the progress dialog opens.
    void StartExport() {
        ASSERT_TRUE(screen_->ctx->startExport);
        screen_->ctx->startExport(screen_->Settings());
        Pump();
        ASSERT_NE(Dialog(), nullptr) << Ed().doc.statusText;
        EXPECT_TRUE(Dialog()->Running());
        // The window shrinks to the dialog; input must wait for that layout.
        ASSERT_TRUE(PumpUntil([this] {
            return screen_->bounds.w == ui::ExportProgressModal::kWidth &&
                   screen_->bounds.h == ui::ExportProgressModal::kContentHeight + 52;
        })) << screen_->bounds.w
            << "x" << screen_->bounds.h;
        Pump();
    }
    ui::ExportProgressModal* WaitForEnd() {
        ui::ExportProgressModal* d = Dialog();
        EXPECT_TRUE(PumpUntil([d] { return !d->Running(); }));
        Pump();
        return d;
    }
    // The first ffmpeg the job runs, once it is there.
    pid_t WaitForFfmpeg() {
        pid_t pid = 0;
        EXPECT_TRUE(PumpUntil([&] { return (pid = Engine().CurrentProcess()) > 0; }));
        return pid;
    }

    std::vector<std::string> PaintedTexts() {
        gfx::RecordingRenderer rec(gfx::SizeF{screen_->bounds.w, screen_->bounds.h});
        screen_->Paint(rec);
        return rec.Texts();
    }
    bool PaintedText(const std::string& t) {
        const auto texts = PaintedTexts();
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }
    // The images drawn inside the dialog's preview box.
    std::vector<gfx::ImageId> PreviewImages() {
        gfx::RecordingRenderer rec(gfx::SizeF{screen_->bounds.w, screen_->bounds.h});
        screen_->Paint(rec);
        const ui::Rect box = Dialog()->PreviewRect();
        std::vector<gfx::ImageId> out;
        for (const gfx::RecordedCall* c : rec.All(gfx::RecordedOp::DrawImage)) {
            if (box.Contains(c->rect.Center())) out.push_back(c->image);
        }
        return out;
    }
    bool LogHas(const std::string& part) {
        for (const std::string& l : Dialog()->LogLines()) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // Nothing of the job is left behind, and the sources are as they were.
    void ExpectCleanAndSourcesUnchanged() {
        EXPECT_TRUE(itest::FolderEntries(tmp_).empty());
        EXPECT_EQ(itest::FileHash(a_), hashA_);
        EXPECT_EQ(itest::FileHash(b_), hashB_);
    }

    test::TempDir dir_;
    std::unique_ptr<e2e::PrivateXServer> server_;  // before the window: it outlives it
    std::unique_ptr<MainWindow> window_;
    ui::EditorScreen* screen_ = nullptr;
    const std::string tmp_ = dir_ / "tmp";
    const std::string out_ = dir_ / "out";
    const std::string a_ = dir_ / "a.mp4";
    const std::string b_ = dir_ / "b.mp4";
    std::uint64_t hashA_ = 0;
    std::uint64_t hashB_ = 0;
    int idA_ = -1;
    int idB_ = -1;
};

TEST_F(ExportE2E, FastModeWithSmartCutReachesDoneAndEachOutputStartsOnItsFrame) {
    StartWithMedia();
    AddSegment(idA_, 7, 40);  // off the keyframes at 0 and 25
    AddSegment(idB_, 33, 48);
    using P = ui::ExportSetupModal::Part;
    ui::ExportSetupModal* setup = OpenSetup();
    ASSERT_NE(setup, nullptr);
    ClickPart(setup, P::FastModeCard);
    ASSERT_EQ(setup->Settings().mode, core::ExportMode::Fast);
    ASSERT_TRUE(setup->ShowsSmartCut());
    SetCheck(setup, P::SmartCutCheck, true, setup->Settings().smartCut);
    SetCheck(setup, P::MergeCheck, false, setup->Settings().merge);
    ASSERT_TRUE(setup->Settings().smartCut);
    ASSERT_FALSE(setup->Settings().merge);
    StartFromSetup(setup);
    ui::ExportProgressModal* d = WaitForEnd();
    ASSERT_EQ(d->CurrentState(), State::Done) << d->Outcome().reason;
    EXPECT_TRUE(PaintedText(Tr("완료")));
    EXPECT_TRUE(PaintedText("100%"));
    EXPECT_TRUE(PaintedText(Tr("출력 내보내기 완료")));
    EXPECT_TRUE(LogHas("[SMART]"));
    // The preview shows the picture store's current frame of the medium it last asked for.
    media::ThumbStore& store = *window_->Services().Pictures();
    ASSERT_TRUE(PumpUntil([&] {
        return d->PreviewMedia() >= 0 && store.PreviewState().mediaId == d->PreviewMedia();
    }));
    EXPECT_TRUE(d->PreviewMedia() == idA_ || d->PreviewMedia() == idB_);
    const gfx::ImageId current = store.Preview(d->PreviewMedia()).image;
    ASSERT_NE(current, gfx::kNoImage);
    EXPECT_EQ(PreviewImages(), std::vector<gfx::ImageId>{current});
    const std::vector<std::string>& outputs = d->Outcome().outputs;
    ASSERT_EQ(outputs.size(), 2u);
    const int firsts[] = {7, 33};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(outputs[i]);
        EXPECT_TRUE(test::FileExists(outputs[i]));
        EXPECT_EQ(outputs[i].rfind(out_, 0), 0u);
        const std::vector<int> frames = itest::ReadBarcodes(outputs[i]);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), firsts[i]);
        EXPECT_TRUE(itest::Consecutive(frames));
    }
    ExpectCleanAndSourcesUnchanged();
}

TEST_F(ExportE2E, ConvertModeWithSpeedAndHeightJoinsIntoOneScaledFile) {
    StartWithMedia();
    AddSegment(idA_, 7, 32);
    AddSegment(idB_, 10, 35);
    using P = ui::ExportSetupModal::Part;
    ui::ExportSetupModal* setup = OpenSetup();
    ASSERT_NE(setup, nullptr);
    ClickPart(setup, P::ConvertModeCard);
    ASSERT_EQ(setup->Settings().mode, core::ExportMode::Convert);
    PickRow(setup, P::ResolutionSelect, 3);  // 480p
    PickRow(setup, P::SpeedSelect, 6);       // 2.0x
    SetCheck(setup, P::MergeCheck, true, setup->Settings().merge);
    ASSERT_EQ(setup->Settings().resolution, core::ResolutionChoice::P480);
    ASSERT_DOUBLE_EQ(setup->Settings().speed, 2.0);
    ASSERT_TRUE(setup->Settings().merge);
    StartFromSetup(setup);
    ui::ExportProgressModal* d = WaitForEnd();
    ASSERT_EQ(d->CurrentState(), State::Done) << d->Outcome().reason;
    ASSERT_EQ(d->Outcome().outputs.size(), 1u);
    const std::string out = d->Outcome().outputs[0];
    EXPECT_EQ(itest::Probe(out, "v:0", "stream=height"), "480");
    const int width = std::atoi(itest::Probe(out, "v:0", "stream=width").c_str());
    EXPECT_GT(width, 800);
    // 50 source frames at twice the speed: two seconds of source in one second.
    const double duration = std::atof(itest::Probe(out, "v:0", "format=duration").c_str());
    EXPECT_NEAR(duration, 1.0, 0.15);
    const std::vector<int> frames = itest::ReadBarcodes(out, width, 480);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), 7);
    ExpectCleanAndSourcesUnchanged();
}

TEST_F(ExportE2E, PauseHoldsTheRunningFfmpegAndTheStopQuestionKeepsAUserPause) {
    StartWithMedia();
    AddSegment(idA_, 0, 50);
    AddSegment(idB_, 0, 50);
    core::ExportSettings& s = screen_->Settings();
    s.mode = core::ExportMode::Convert;
    s.resolution = core::ResolutionChoice::P720;
    s.merge = false;
    StartExport();
    const pid_t first = WaitForFfmpeg();
    Click(Zone::PauseButton);
    ASSERT_TRUE(Engine().Paused());
    const pid_t held = Engine().CurrentProcess();
    if (held <= 0 && ProcessState(first) == 0) {
        GTEST_SKIP() << "the first command ended before the pause reached it";
    }
    ASSERT_GT(held, 0);
    EXPECT_TRUE(PumpUntil([&] { return ProcessState(held) == 'T'; }, 10s));
    // Progress ffmpeg wrote just before it was stopped can still be on its way to the dialog
    // on a slow machine: the share counts once it has stood still for a while.
    int permille = Dialog()->Permille();
    auto stillSince = std::chrono::steady_clock::now();
    PumpUntil(
        [&] {
            if (Dialog()->Permille() != permille) {
                permille = Dialog()->Permille();
                stillSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - stillSince >= 300ms;
        },
        10s);
    // While paused: the same process, stopped; no other command starts, no result comes.
    std::set<pid_t> seen;
    const auto until = std::chrono::steady_clock::now() + 600ms;
    while (std::chrono::steady_clock::now() < until) {
        window_->ProcessEvents();
        if (const pid_t p = Engine().CurrentProcess(); p > 0) seen.insert(p);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(seen, std::set<pid_t>{held});
    EXPECT_EQ(ProcessState(held), 'T');
    EXPECT_EQ(Dialog()->Permille(), permille);
    EXPECT_TRUE(Dialog()->Running());
    Pump();
    EXPECT_TRUE(PaintedText(Tr("▶  작업 계속")));

    // Stop, then Continue: the job the user paused stays paused.
    Click(Zone::StopButton);
    Pump();
    EXPECT_TRUE(PaintedText(Tr("진행 중인 작업을 중단하시겠습니까?")));
    Click(Zone::ContinueButton);
    Pump();
    EXPECT_TRUE(Engine().Paused());
    EXPECT_EQ(ProcessState(held), 'T');

    Click(Zone::PauseButton);  // resume
    EXPECT_FALSE(Engine().Paused());
    ui::ExportProgressModal* d = WaitForEnd();
    ASSERT_EQ(d->CurrentState(), State::Done) << d->Outcome().reason;
    ASSERT_EQ(d->Outcome().outputs.size(), 2u);
    EXPECT_EQ(itest::Probe(d->Outcome().outputs[0], "v:0", "stream=height"), "720");
    ExpectCleanAndSourcesUnchanged();
}

TEST_F(ExportE2E, StopQuestionPausesContinueResumesAndStopRemovesWhatTheJobMade) {
    StartWithMedia();
    AddSegment(idA_, 0, 50);
    AddSegment(idB_, 0, 50);
    AddSegment(idA_, 5, 45);
    core::ExportSettings& s = screen_->Settings();
    s.mode = core::ExportMode::Convert;
    s.resolution = core::ResolutionChoice::P480;
    s.merge = false;
    StartExport();
    const pid_t first = WaitForFfmpeg();
    Click(Zone::StopButton);
    ASSERT_TRUE(Dialog()->ConfirmingStop());
    EXPECT_TRUE(Engine().Paused());
    const pid_t held = Engine().CurrentProcess();
    if (held > 0) {
        EXPECT_TRUE(PumpUntil([&] { return ProcessState(held) == 'T'; }, 10s));
    }
    Click(Zone::ContinueButton);
    EXPECT_FALSE(Dialog()->ConfirmingStop());
    EXPECT_FALSE(Engine().Paused());
    if (held > 0) {
        EXPECT_NE(ProcessState(held), 'T');
    }
    (void)first;

    // Once the first output is finished, stop for good.
    ASSERT_TRUE(PumpUntil([&] { return !Dialog()->Running() || LogHas("구간 2/3"); }));
    ASSERT_TRUE(Dialog()->Running()) << "the job ended before it could be stopped";
    Pump();
    Click(Zone::StopButton);
    Pump();
    Click(Zone::ConfirmStopButton);
    ui::ExportProgressModal* d = WaitForEnd();
    ASSERT_EQ(d->CurrentState(), State::Stopped);
    EXPECT_TRUE(PaintedText(Tr("중단됨")));
    EXPECT_TRUE(PaintedText(Tr("출력 내보내기 중단됨")));
    EXPECT_TRUE(LogHas("[STOP]"));
    EXPECT_TRUE(itest::FolderEntries(out_).empty());
    ExpectCleanAndSourcesUnchanged();
}

TEST_F(ExportE2E, AnOutputFolderReplacedByAFileAfterTheStartShowsTheFailedState) {
    StartWithMedia();
    AddSegment(idA_, 7, 40);
    AddSegment(idB_, 33, 48);
    core::ExportSettings& s = screen_->Settings();
    s.mode = core::ExportMode::Convert;
    s.resolution = core::ResolutionChoice::Original;
    s.merge = false;
    StartExport();
    // Held while the folder goes: permissions would not stop root, a file in its place does.
    Click(Zone::PauseButton);
    ASSERT_TRUE(Engine().Paused());
    const std::string moved = dir_ / "out.moved";
    ASSERT_EQ(std::rename(out_.c_str(), moved.c_str()), 0);
    { std::ofstream(out_) << "not a folder"; }
    Pump();
    Click(Zone::PauseButton);  // resume
    ui::ExportProgressModal* d = WaitForEnd();
    ASSERT_EQ(d->CurrentState(), State::Failed);
    const std::vector<std::string> texts = PaintedTexts();
    auto has = [&texts](const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    EXPECT_TRUE(has(Tr("실패")));
    EXPECT_FALSE(has(Tr("완료")));
    EXPECT_TRUE(has(Tr("출력 내보내기 실패")));
    ASSERT_FALSE(d->Outcome().reason.empty());
    EXPECT_TRUE(has(d->Outcome().reason));
    EXPECT_EQ(d->ZoneRect(Zone::PlayButton).w, 0);
    EXPECT_EQ(test::ReadFile(out_), "not a folder");
    ExpectCleanAndSourcesUnchanged();
}

}  // namespace
}  // namespace zx::platform
