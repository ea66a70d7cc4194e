/*
 * Drives one export job from its temporary folder to its last step. Run() creates the folder,
 * stamps and checks the sources, lets Setup() settle the options, probes and timeline, then makes
 * the segments in order, joins them and extracts the MP3. A failure or a stop skips the remaining
 * steps, but Finish() is still reached. The helpers here start ffmpeg under a last source check,
 * build the concat list entries and scale the progress. Creating a temporary folder also clears
 * what jobs of dead processes left behind.
 */
#include "export/export_job.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "app/base/file_util.h"
#include "app/base/log.h"
#include "app/base/paths.h"
#include "export/export_failure.h"
#include "media/av_probe.h"

namespace zx::exporting {

namespace {

// Keeps two folders apart that this process names within the same millisecond.
std::atomic<unsigned> gTempCounter{0};

std::uint64_t TickMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void RemoveJobTempFolder(const std::string& folder) {
    if (folder.empty()) return;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "/" + name;
            struct stat st;
            // lstat judges a link itself, so a link made by ListEntry is unlinked while the source
            // it points to stays untouched.
            if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());
        }
        closedir(dir);
    }
    // rmdir takes only an empty folder, so a sub-folder left above keeps the folder in place.
    rmdir(folder.c_str());
}

namespace {

// The process id in a job folder's name "Zolvex_<pid>_…", or 0.
pid_t OwnerOf(const std::string& name) {
    constexpr std::string_view kPrefix = "Zolvex_";
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + kPrefix.size(), &end, 10);
    // "Zolvex_4312_99_0" gives 4312, as the number stops at an underscore; "Zolvex_4312" and
    // "Zolvex_abc" give 0 and are left alone.
    return pid > 0 && end && *end == '_' ? static_cast<pid_t>(pid) : 0;
}

// Removes what a dead job listed as created: its part files, and its reserved names that are
// still empty (a published output is never empty).
void RemoveListedLeftovers(const std::string& folder) {
    const std::string listPath = folder + "/" + kCreatedList;
    std::string list;
    // A job killed before it reserved a name has no list, and then there is nothing to remove.
    if (::access(listPath.c_str(), F_OK) != 0 || !app::ReadWholeFile(listPath, list)) return;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find('\0', at);
        if (end == std::string::npos) break;  // a name cut short by the kill
        const std::string path = list.substr(at, end - at);
        at = end + 1;
        const std::size_t slash = path.find_last_of('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        struct stat st {};
        // The path comes from a file, so it is looked at again without following links: only a
        // regular file of this user can be removed.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        // A part file goes whatever its size; another name goes only at 0 bytes. So
        // ".zolvex-4312-0.mp4" of 3 MB is removed, and "clip.mp4" of 3 MB stays.
        if (name.compare(0, std::strlen(kPartPrefix), kPartPrefix) == 0 || st.st_size == 0)
            ::unlink(path.c_str());
    }
}

void CleanDeadJobFolders() {
    const std::string base = app::TempDir();
    DIR* dir = opendir(base.c_str());
    if (!dir) return;
    // Folders are collected first and removed after closedir, so the directory does not change
    // while readdir walks it.
    std::vector<std::string> dead;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        const pid_t owner = OwnerOf(name);
        // Folders of this very process are skipped too, since another job in it may still be using
        // them.
        if (owner <= 0 || owner == ::getpid()) continue;
        // Alive (or not ours to signal): left alone.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        // No slash is added: the temp path has to end in one, here and in CreateJobTempFolder.
        const std::string path = base + name;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        dead.push_back(path);
    }
    closedir(dir);
    for (const std::string& folder : dead) {
        app::Log(app::kLogInfo, "ExportEngine: 끝나지 못한 작업의 임시 폴더 정리: %s",
                 folder.c_str());
        // The list lies inside the folder, so it must be read before the folder's files are
        // removed.
        RemoveListedLeftovers(folder);
        RemoveJobTempFolder(folder);
    }
}

}  // namespace

std::string CreateJobTempFolder() {
    CleanDeadJobFolders();
    char buf[4096];
    // OwnerOf reads this name back: the prefix, the process id and the underscore after it must
    // stay as they are, or dead jobs are no longer found.
    std::snprintf(buf, sizeof buf, "%sZolvex_%lu_%llu_%u", app::TempDir().c_str(),
                  static_cast<unsigned long>(getpid()), static_cast<unsigned long long>(TickMs()),
                  gTempCounter.fetch_add(1));
    // mkdir fails on a name that exists, so a folder is never shared with another job; 0700 keeps
    // other users out.
    if (mkdir(buf, 0700) != 0) {
        app::Log(app::kLogError, "ExportEngine: 임시 폴더를 만들 수 없습니다: %s", buf);
        return "";
    }
    return buf;
}

// The control is held by reference and must outlive the job. The queue may be null; log lines then
// go to the log only.
ExportJob::ExportJob(ExportJobInput input, RunnerControl& control, app::MessageQueue* queue)
    : settings_(std::move(input.settings)),
      items_(std::move(input.items)),
      folder_(std::move(input.outputFolder)),
      names_(std::move(input.outputNames)),
      ffmpeg_(std::move(input.ffmpegPath)),
      ffprobe_(std::move(input.ffprobePath)),
      control_(control),
      queue_(queue) {}

void ExportJob::PostLog(const std::string& line) {
    app::Log(app::kLogInfo, "[EXPORT] %s", line.c_str());
    if (queue_) queue_->Post(app::kMsgExportLog, 0, line);
}

std::string ExportJob::Label(std::size_t i) const {
    return "구간 " + std::to_string(i + 1) + "/" + std::to_string(items_.size());
}

std::string ExportJob::TempPath(const std::string& name) const {
    return temp_ + "/" + name;
}

// The total comes from Setup, so a progress made before it would have a total of 0.
RunProgress ExportJob::Progress(double a, double b, double c, std::size_t segment) const {
    RunProgress p;
    p.expected = a;
    p.doneBefore = b;
    p.total = totalWork_;
    p.timelineOffset = c;
    p.segmentIndex = static_cast<std::int32_t>(segment);
    p.segmentCount = static_cast<std::int32_t>(items_.size());
    return p;
}

bool ExportJob::Run(const Args& args, const std::string& output, const RunProgress& progress) {
    if (output.empty()) return false;  // no name could be reserved (the reason is recorded)
    // Checked at each command rather than once, as the path may have become a link to a source
    // since it was chosen.
    if (IsSourcePath(sources_, output)) {
        app::Log(app::kLogError, "ExportEngine: 출력 경로가 원본 파일을 가리킵니다 — 중단: %s",
                 output.c_str());
        return false;
    }
    // A command that writes an output gives it the tags of its source.
    Args tagged;
    // Only reserved part files with a tag source match; for temporary pieces `tagged` stays empty
    // and the arguments are used as given.
    for (const Reserved& r : reserved_) {
        if (r.partPath != output || r.tagSource.empty()) continue;
        tagged = args;
        InsertBeforeOutput(tagged, output, TagArgsFor(r));
        break;
    }
    RunOutcome outcome;
    if (RunFfmpeg(control_, queue_, ffmpeg_, IntoPart(tagged.empty() ? args : tagged, output),
                  progress, &outcome))
        return true;
    // After a stop the command's failure is expected, so no reason is recorded for it.
    if (!control_.cancel.load()) {
        FailureContext context;
        context.outputFolder = folder_;
        // A source that changed during the job may be the real cause, so it is handed to the
        // explanation along with ffmpeg's outcome.
        context.changedSource = ChangedSource();
        const FailureReason why = ExplainFfmpegFailure(outcome, context);
        Fail(why.key, why.detail);
    }
    return false;
}

std::string ExportJob::ChangedSource() const {
    for (const auto& [path, stamp] : sourceStamps_) {
        struct stat st {};
        // Size and modification time down to the nanosecond are compared, so a rewrite that keeps
        // the size still shows.
        if (::stat(path.c_str(), &st) != 0 || st.st_size != stamp.size ||
            st.st_mtim.tv_sec != stamp.mtimeSec || st.st_mtim.tv_nsec != stamp.mtimeNsec) {
            return path;
        }
    }
    return "";
}

std::string ExportJob::ListEntry(const std::string& path) {
    const std::string prefix = temp_ + "/";
    // With temp_ "/tmp/Zolvex_1_2_3", the path "/tmp/Zolvex_1_2_3/a.mkv" becomes "a.mkv"; a file
    // in a sub-folder does not match and is treated like an outside path.
    if (path.compare(0, prefix.size(), prefix) == 0 &&
        path.find('/', prefix.size()) == std::string::npos) {
        return path.substr(prefix.size());
    }
    if (path.find_first_of("\r\n") == std::string::npos) return path;
    const std::string ext = PathExtensionLower(path);
    // The counter rises with each link, so a source listed twice gets "link_0.mp4" and
    // "link_1.mp4" and the second symlink does not collide with the first.
    const std::string name =
        "link_" + std::to_string(linkCount_++) + (ext.empty() ? "" : "." + ext);
    if (symlink(path.c_str(), TempPath(name).c_str()) != 0) {
        app::Log(app::kLogError, "ExportEngine: 임시 링크를 만들 수 없습니다: %s", name.c_str());
        return path;  // the list writer then refuses it
    }
    return name;
}

bool ExportJob::WriteList(const std::string& listPath, const std::vector<std::string>& paths) {
    std::vector<std::string> entries;
    std::vector<double> durations;
    for (const auto& p : paths) {
        entries.push_back(ListEntry(p));
        // Looked up by the original path, not by the list entry; 0.0 stands for a length that is
        // not known.
        const auto known = pieceDurations_.find(p);
        durations.push_back(known == pieceDurations_.end() ? 0.0 : known->second);
    }
    return WriteConcatList(listPath, entries, durations);
}

void ExportJob::Setup() {
    const std::size_t n = items_.size();
    // Everything on the output timeline is divided by this, so a zero, negative or non-finite
    // speed falls back to 1. Fast mode ignores the speed.
    speedDivisor_ = settings_.mode == core::ExportMode::Convert && settings_.speed > 0.0 &&
                            std::isfinite(settings_.speed)
                        ? settings_.speed
                        : 1.0;
    totalOutput_ = 0.0;
    for (const auto& it : items_) totalOutput_ += (it.end - it.start) / speedDivisor_;
    totalWork_ = totalOutput_;
    // Joining and MP3 extraction count as extra work: for 100 s of output each adds 0.5 + 6, so
    // with both the total is 113.
    if (settings_.merge && n >= 2) totalWork_ += 0.5 + 0.06 * totalOutput_;
    if (settings_.extractMp3) totalWork_ += 0.5 + 0.06 * totalOutput_;

    sources_ = MakeSourceSet(items_);
    for (const auto& it : items_) {
        // Segments cut from the same file share one probe.
        if (!codecs_.count(it.path)) codecs_[it.path] = CodecProbe(it.path);
    }

    PostLog("[SYSTEM] Zolvex 내보내기 시작 — 구간 " + std::to_string(n) + "개, " +
            (settings_.mode == core::ExportMode::Fast ? "고속 모드" : "변환 모드"));
    PostLog("[CONFIG] 저장 위치: " + folder_);
    if (ffprobe_.empty()) {
        PostLog(
            "[SYSTEM] ffprobe 없음 — 스마트 컷 비활성 (구간 시작이 이전 키프레임으로 스냅됩니다)");
    }
    if (settings_.merge && n >= 2 && IsMixed(items_)) {
        PostLog(
            "[SYSTEM] 영상과 오디오 소스는 하나로 합칠 수 없습니다 — 구간별 파일로 저장합니다.");
        settings_.merge = false;
        // The names were planned for one joined output; without the merge each segment needs its
        // own.
        names_ = OutputNames(settings_, items_);
    }
    if (settings_.mode == core::ExportMode::Fast && settings_.merge && n >= 2 && !FastJoinable()) {
        PostLog(
            "[SYSTEM] 소스 형식(코덱·해상도·오디오)이 서로 달라 고속 합치기가 불가합니다 — "
            "구간별 파일로 저장합니다. 합치려면 변환 모드를 사용하세요.");
        settings_.merge = false;
        names_ = OutputNames(settings_, items_);
    }
    offsets_.assign(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) {
        // Segments of 10, 20 and 5 s start at 0, 10 and 30 on the output timeline, or at 0, 5 and
        // 15 at double speed.
        offsets_[i] = offsets_[i - 1] + (items_[i - 1].end - items_[i - 1].start) / speedDivisor_;
    }
    if (IsAllAudio(items_) && settings_.removeAudio) {
        PostLog("[SYSTEM] 오디오 전용 소스 — 소리 제거 옵션을 무시합니다");
        settings_.removeAudio = false;
    }
    // Runs last, so that it sees the merge and sound options after the corrections above.
    if (settings_.mode == core::ExportMode::Convert) ConvertSetup();
}

bool ExportJob::CheckSources() {
    for (const ExportItem& item : items_) {
        // A FIFO or a device would hold every tool that opens it: regular files only.
        struct stat st {};
        // stat follows links, so a link to a regular file is accepted as a source.
        if (::stat(item.path.c_str(), &st) != 0) {
            Fail("원본 파일이 없습니다", item.path);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            Fail("원본이 일반 파일이 아닙니다", item.path);
            return false;
        }
        // Taken before any tool runs; ChangedSource compares against these values when a command
        // fails.
        sourceStamps_[item.path] = {st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    return true;
}

void ExportJob::Run() {
    // The probes of a segment and its in-process copy use one open context per source.
    media::ScopedInputReuse reuse;
    started_ = std::chrono::steady_clock::now();
    temp_ = CreateJobTempFolder();
    if (temp_.empty()) {
        failed_ = true;
    } else if (CheckSources()) {
        Setup();
        // Needs the codecs that Setup probed and the merge option it may have cleared.
        if (!CheckBeforeStart()) failed_ = true;
        for (std::size_t i = 0; i < items_.size() && !failed_; ++i) {
            // A stop leaves the loop without setting failed_, which keeps it apart from a failure.
            if (control_.cancel.load()) break;
            const bool ok =
                settings_.mode == core::ExportMode::Fast ? FastSegment(i) : ConvertSegment(i);
            if (!ok) failed_ = true;
        }
        // Joining() is asked only now because Setup may have turned the merge off, in which case
        // the segments stay separate files.
        if (!failed_ && !control_.cancel.load() && Joining()) {
            if (!ConcatJoin()) failed_ = true;
        }
        if (!failed_ && !control_.cancel.load() && settings_.extractMp3) ExtractMp3();
    }
    Finish();
}

}  // namespace zx::exporting
