// The check's steps: ask, then the auxiliary files, then the question and the main package.
#include "update/update_check.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/base/log.h"
#include "app/base/paths.h"
#include "app/base/settings_store.h"
#include "core/text_table.h"
#include "update/https_client.h"
#include "update/update_paths.h"

namespace zx::update {
namespace {

// The size test keeps the root folder: "/opt/app//" becomes "/opt/app", while "/" stays "/".
std::string WithoutSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// The allowed folders of one check, with its private temporary folder made anew.
UpdateFolders MakeFolders() {
    UpdateFolders f;
    f.exeDir = WithoutSlash(app::ExeDir());
    const std::string install = app::ReadSetting("InstallPath");
    // Only an absolute InstallPath is used; an empty or relative one falls back to the program's
    // folder.
    f.installDir = !install.empty() && install[0] == '/' ? WithoutSlash(install) : f.exeDir;
    std::string temp = app::TempDir() + "zolvex-update-XXXXXX";
    // mkdtemp fills in the X characters in place. On failure tempDir stays empty, which the
    // clean-up at the end of Run tests for.
    if (mkdtemp(temp.data())) f.tempDir = temp;
    return f;
}

bool MakeParents(const std::string& target) {
    std::error_code ec;
    // create_directories returns false for a folder that already exists, so success is judged by
    // the error code.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    return !ec;
}

// The expanded, allowed target of a save-as text; "" when refused (logged).
std::string Target(const std::string& saveAs, const UpdateFolders& folders) {
    // Placeholders are expanded before the check, so AllowedTarget judges the path that will
    // really be written.
    const std::string expanded = ExpandPlaceholders(saveAs, folders);
    if (auto ok = AllowedTarget(expanded, folders)) return *ok;
    app::Log(app::kLogWarn, "UpdateCheck: 허용되지 않은 저장 위치 거부 (%s)", expanded.c_str());
    return {};
}

}  // namespace

bool AutoCheckEnabled() {
    // Only the exact text "0" turns the check off; any other value, an empty one included, leaves
    // it on.
    return app::ReadSetting("AutoCheckUpdates") != "0";
}

UpdateCheck::UpdateCheck(UpdateHooks hooks) : hooks_(std::move(hooks)) {}

// The thread uses this object, and destroying a joinable std::thread would terminate the program,
// so it must be joined first.
UpdateCheck::~UpdateCheck() {
    Stop();
}

// Start, Stop and Wait use thread_ without a lock, so they belong on one controlling thread. The
// trigger is copied into the new thread's lambda.
bool UpdateCheck::Start(bool silent, const std::string& trigger) {
    if (running_.load()) {
        app::Log(app::kLogDebug, "UpdateCheck: 이미 확인 중");
        return false;
    }
    // A finished run still leaves the thread joinable, and assigning over a joinable std::thread
    // terminates the program.
    if (thread_.joinable()) thread_.join();
    abort_ = false;
    // Set before the thread exists; set afterwards, it could overwrite the false a quick run
    // stores at its end and block later starts.
    running_ = true;
    thread_ = std::thread([this, silent, trigger] {
        Run(silent, trigger);
        running_ = false;
    });
    return true;
}

// The flag ends a running transfer, stops the file loop and suppresses further boxes; the join
// then waits for Run to return.
void UpdateCheck::Stop() {
    abort_ = true;
    if (thread_.joinable()) thread_.join();
}

void UpdateCheck::Wait() {
    if (thread_.joinable()) thread_.join();
}

void UpdateCheck::Run(bool silent, const std::string& trigger) {
    // Gives false without a hook or after an abort, so an unanswered question counts as a refusal.
    const auto box = [&](BoxKind kind, std::string caption, std::string text) {
        if (!hooks_.showBox || abort_.load()) return false;
        return hooks_.showBox(UpdateBox{kind, std::move(caption), std::move(text)}, abort_);
    };
    const std::string caption(core::Tr("업데이트"));
    const std::string base = app::ReadSetting("UpdateBaseUrl");
    HttpsClient client(&abort_);
    UpdateInfo info;
    bool ok = false;
    if (base.empty()) {
        app::Log(app::kLogInfo, "UpdateCheck: UpdateBaseUrl 설정 없음 — 확인 생략");
    } else if (auto body = client.GetText(CheckUrl(base, trigger), UserAgent())) {
        ok = ParseUpdateAnswer(*body, &info);
        if (!ok) app::Log(app::kLogWarn, "UpdateCheck: 응답을 쓸 수 없음");
    }
    // A missing base address, a failed request and an unusable answer all end here, before
    // MakeFolders has created anything to clean up.
    if (!ok) {
        if (!silent) box(BoxKind::Warning, caption, "업데이트 서버에 연결하지 못했습니다.");
        return;
    }
    app::Log(app::kLogDebug, "UpdateCheck: local=%d, latest=%lld, available=%d", kLocalVersion,
             static_cast<long long>(info.latestVersion), info.available ? 1 : 0);

    const UpdateFolders folders = MakeFolders();
    bool keepTemp = false;
    for (const UpdateFile& f : info.files) {
        if (abort_.load()) break;
        if (f.name.empty() || f.downloadUrl.empty() || f.downloadSaveAs.empty()) continue;
        const std::string key = "filever_" + f.name;
        const std::uint32_t recorded = app::ReadSettingNumber(key).value_or(0);
        // With 3 recorded, version 3 is skipped and version 4 is fetched.
        if (f.version != 0 && recorded >= f.version) continue;
        const std::string target = Target(f.downloadSaveAs, folders);
        if (target.empty()) continue;
        // A failure leaves the recorded version alone, so the next check tries this file again,
        // and the loop goes on with the others.
        if (!MakeParents(target) || !client.Download(f.downloadUrl, target, UserAgent(),
                                                     f.downloadFilesize, f.downloadSha256)) {
            app::Log(app::kLogWarn, "DownloadFiles: 다운로드 실패 %s", f.name.c_str());
            continue;
        }
        // Recorded before the command is considered, so a refused command does not cause the file
        // to be downloaded again.
        if (f.version != 0) app::WriteSettingNumber(key, f.version);
        if (!f.runCmd.empty()) {
            const std::string cmd = ExpandPlaceholders(f.runCmd, folders);
            const auto args = SplitArguments(ExpandPlaceholders(f.runArg, folders));
            // A command may be the file just downloaded or a path AllowedTarget accepts; anything
            // else is logged and not started.
            if (cmd != target && !AllowedTarget(cmd, folders)) {
                app::Log(app::kLogWarn, "UpdateCheck: 허용되지 않은 실행 거부 (%s)", cmd.c_str());
            } else if (!args) {
                app::Log(app::kLogWarn, "UpdateCheck: 인자 해석 실패 (%s)", f.runArg.c_str());
            } else if (hooks_.startProgram) {
                std::vector<std::string> argv{cmd};
                argv.insert(argv.end(), args->begin(), args->end());
                hooks_.startProgram(argv);
            }
        }
        app::Log(app::kLogDebug, "DownloadFiles: %s v%u -> %s", f.name.c_str(), f.version,
                 target.c_str());
    }

    if (!info.available) {
        if (!silent) box(BoxKind::Information, caption, "현재 최신 버전입니다.");
    } else if (info.forced || box(BoxKind::Question, caption, QuestionText(info.releaseNotes))) {
        if (!info.downloadUrl.empty() && !info.downloadSaveAs.empty()) {
            const std::string target = Target(info.downloadSaveAs, folders);
            const bool saved = !target.empty() && MakeParents(target) &&
                               client.Download(info.downloadUrl, target, UserAgent(),
                                               info.downloadFilesize, info.downloadSha256);
            if (!saved) {
                box(BoxKind::Error, std::string(core::Tr("Zolvex")),
                    std::string(core::Tr("업데이트 다운로드에 실패했습니다.")));
            } else {
                // rfind limited to position 0 is a starts-with test. The added slash keeps a
                // folder "/tmp/x1" from matching "/tmp/x10/a". A package inside the temporary
                // folder must outlive Run, because it is handed to openPackage.
                keepTemp = target.rfind(folders.tempDir + "/", 0) == 0;
                if (!info.runCmd.empty()) {
                    app::Log(app::kLogInfo, "UpdateCheck: run_cmd 대신 데스크톱에서 패키지 열기");
                }
                if (hooks_.openPackage) hooks_.openPackage(target);
            }
        }
    }
    if (!keepTemp && !folders.tempDir.empty()) {
        std::error_code ec;
        // The error_code form does not throw on a file system error; an exception leaving the
        // thread's function would terminate the program.
        std::filesystem::remove_all(folders.tempDir, ec);
    }
}

}  // namespace zx::update
