// The job's outputs from reservation to publication: each final name is taken exclusively when
// it is chosen, the commands write a hidden part file beside it, and only a job whose every
// output was read back and found as planned renames the parts into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/base/log.h"
#include "export/export_failure.h"
#include "export/export_job.h"
#include "export/source_tags.h"

namespace zx::exporting {
namespace {

std::atomic<unsigned> gPartCounter{0};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void ExportJob::Fail(const std::string& key, const std::string& detail) {
    if (failure_.empty()) {
        failure_ = key;
        failureDetail_ = detail;
        app::Log(app::kLogWarn, "ExportEngine: %s: %s", key.c_str(), detail.c_str());
    }
    failed_ = true;
}

void ExportJob::Record(const std::string& path) {
    created_.push_back(path);
    // The list in the temporary folder lets a later run clean up after a job that was killed
    // before its finish: names end with a NUL byte, as any byte but NUL may be in a path.
    const int fd = ::open((temp_ + "/" + kCreatedList).c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string line = path;
    line.push_back('\0');
    ssize_t w = ::write(fd, line.data(), line.size());
    (void)w;
    ::close(fd);
}

std::string ExportJob::ReserveWhole(const std::string& wanted) {
    // SafeOutputPath skips every name that exists, so a name another run has just taken is
    // passed over on the next turn.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const std::string path = SafeOutputPath(sources_, wanted);
        if (path.empty()) {
            Fail("출력 파일을 만들 수 없습니다", wanted);
            return "";
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            Record(path);
            return path;
        }
        if (errno != EEXIST) {
            const int error = errno;
            Fail(SystemErrorKey(error), path + " (" + std::strerror(error) + ")");
            return "";
        }
    }
    Fail("출력 파일을 만들 수 없습니다", wanted);
    return "";
}

std::string ExportJob::Reserve(const std::string& wanted, const OutputPromise& promise) {
    const std::string finalPath = ReserveWhole(wanted);
    if (finalPath.empty()) return "";
    // The part keeps the extension, which tells ffmpeg the container; its name is short so
    // that any final name that fits the folder leaves room for it.
    const std::string folder = FolderOf(finalPath);
    const std::string suffix = SplitExtension(finalPath).suffix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string part =
            JoinPath(folder, kPartPrefix + std::to_string(::getpid()) + "-" +
                                 std::to_string(gPartCounter.fetch_add(1)) + suffix);
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            Record(part);
            reserved_.push_back({finalPath, part, promise});
            return part;
        }
        if (errno != EEXIST) {
            const int error = errno;
            Fail(SystemErrorKey(error), part + " (" + std::strerror(error) + ")");
            return "";
        }
    }
    Fail("출력 파일을 만들 수 없습니다", finalPath);
    return "";
}

OutputPromise ExportJob::SegmentPromise(std::size_t i) const {
    auto sourceHasAudio = [&](const ExportItem& item) {
        auto it = codecs_.find(item.path);
        return it != codecs_.end() && !it->second.audioCodecName.empty();
    };
    // A segment marked past the end of its source gives what the source holds.
    auto length = [&](const ExportItem& item) {
        const double end = item.duration > 0.0 ? std::min(item.end, item.duration) : item.end;
        return std::max(0.0, end - item.start) / speedDivisor_;
    };
    OutputPromise p;
    p.exactLength = settings_.mode == core::ExportMode::Convert;
    if (Joining()) {
        double fps = 0.0;
        for (const ExportItem& item : items_) {
            if (!IsAudioOnly(item)) fps = std::max(fps, static_cast<double>(item.fps));
            p.video = p.video || !IsAudioOnly(item);
            p.audio = p.audio || (sourceHasAudio(item) && !settings_.removeAudio);
        }
        p.duration = 0.0;
        for (const ExportItem& item : items_) p.duration += length(item);
        p.tolerance = LengthTolerance(fps, items_.size());
        return p;
    }
    const ExportItem& item = items_[i];
    p.video = !IsAudioOnly(item);
    p.audio = sourceHasAudio(item) &&
              (p.video ? !settings_.removeAudio
                       : settings_.mode == core::ExportMode::Convert || !settings_.removeAudio);
    p.duration = length(item);
    p.tolerance = LengthTolerance(p.video ? item.fps : 0.0, 1);
    return p;
}

std::string ExportJob::FinalTarget(std::size_t i) {
    const std::string& name = i < names_.size() ? names_[i] : names_.back();
    const std::string part = Reserve(JoinPath(folder_, name), SegmentPromise(i));
    // A joined output carries the first segment's source's tags, as the in-process join does.
    if (!part.empty()) reserved_.back().tagSource = items_[Joining() ? 0 : i].path;
    return part;
}

Args ExportJob::TagArgsFor(const Reserved& output) {
    auto known = sourceTags_.find(output.tagSource);
    if (known == sourceTags_.end())
        known = sourceTags_.emplace(output.tagSource, ReadSourceTags(output.tagSource)).first;
    const std::string ext = PathExtensionLower(output.finalPath);
    const bool mp4 = ext == "mp4" || ext == "mov" || ext == "m4v";
    const bool hevc = settings_.mode == core::ExportMode::Convert
                          ? settings_.videoCodec == core::VideoCodec::H265
                          : codecs_[output.tagSource].videoCodecName == "hevc";
    return OutputTagArgs(known->second, mp4 && hevc && output.promise.video);
}

const OutputPromise* ExportJob::PromiseOf(const std::string& output) const {
    for (const Reserved& r : reserved_) {
        if (r.partPath == output || r.finalPath == output) return &r.promise;
    }
    return nullptr;
}

std::string ExportJob::FinalPath(const std::string& output) const {
    for (const Reserved& r : reserved_) {
        if (r.partPath == output) return r.finalPath;
    }
    return output;
}

// ffmpeg truncates the file it writes as it opens it, and ext4 writes a file that was truncated
// to nothing back to the disk as soon as it is closed (a guard for programs that rewrite files
// in place): ffmpeg's exit then waited for tens of milliseconds per output. A part file this job
// reserved is still empty when its command starts, so nothing is lost by not truncating it; one
// that holds something already (a command run again) is truncated as before.
Args ExportJob::IntoPart(const Args& args, const std::string& output) const {
    if (FinalPath(output) == output) return args;
    struct stat st {};
    if (::lstat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return args;
    Args into = args;
    InsertBeforeOutput(into, output, {"-truncate", "0"});
    return into;
}

bool ExportJob::CheckBeforeStart() {
    if (settings_.mode == core::ExportMode::Convert) {
        for (const ExportItem& item : items_) {
            if (!PictureFitsConvert(item.width, item.height)) {
                Fail("영상 크기가 너무 커서 변환할 수 없습니다", std::to_string(item.width) + "x" +
                                                                     std::to_string(item.height) +
                                                                     " " + item.path);
                return false;
            }
        }
    }
    if (settings_.extractMp3) {
        // An MP3 is promised of every output: each needs sound to take it from.
        auto givesSound = [&](const ExportItem& item) {
            const bool sound = !codecs_[item.path].audioCodecName.empty();
            return sound && (IsAudioOnly(item) || !settings_.removeAudio);
        };
        const ExportItem* without = nullptr;
        bool any = false;
        for (const ExportItem& item : items_) {
            const bool sound = givesSound(item);
            any = any || sound;
            if (!sound && !without) without = &item;
        }
        if (Joining() ? !any : without != nullptr) {
            Fail(settings_.removeAudio ? "소리 제거와 MP3 추출은 함께 쓸 수 없습니다"
                                       : "MP3로 추출할 오디오가 없습니다",
                 without ? without->path : std::string());
            return false;
        }
    }
    return true;
}

bool ExportJob::VerifyOutputs() {
    if (outputs_.empty()) {
        Fail("출력 파일 생성 실패");
        return false;
    }
    for (const std::string& output : outputs_) {
        struct stat st {};
        if (::stat(output.c_str(), &st) != 0) {
            struct stat folder {};
            const bool gone = ::stat(FolderOf(FinalPath(output)).c_str(), &folder) != 0;
            Fail(gone ? "출력 폴더가 없습니다" : "출력 파일 생성 실패", FinalPath(output));
            return false;
        }
        const OutputPromise* promise = PromiseOf(output);
        if (!promise || !promise->check) continue;
        std::string detail;
        const std::string problem = OutputProblem(*promise, ReadOutputFacts(output), detail);
        if (!problem.empty()) {
            Fail(problem, FinalPath(output) + (detail.empty() ? "" : " (" + detail + ")"));
            return false;
        }
    }
    return true;
}

bool ExportJob::PublishOutputs() {
    for (std::string& output : outputs_) {
        const std::string finalPath = FinalPath(output);
        if (finalPath == output) continue;
        if (IsSourcePath(sources_, finalPath)) {
            Fail("출력 파일을 만들 수 없습니다", finalPath);
            return false;
        }
        // The part is swapped with the empty file that holds its name, which then goes. A
        // rename over that file would have ext4 write the part back to the disk before it
        // returns (its guard for files replaced by rename), for tens of milliseconds each;
        // where the swap is not supported, or the holder is gone, the rename does the work.
        if (::renameat2(AT_FDCWD, output.c_str(), AT_FDCWD, finalPath.c_str(), RENAME_EXCHANGE) ==
            0) {
            ::unlink(output.c_str());
        } else if (::rename(output.c_str(), finalPath.c_str()) != 0) {
            const int error = errno;
            Fail(SystemErrorKey(error), finalPath + " (" + std::strerror(error) + ")");
            return false;
        }
        output = finalPath;
    }
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace zx::exporting
