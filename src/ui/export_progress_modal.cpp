// Sections: construction and delivery, state texts, geometry, painting (preview, status, bar,
// folder, options, log, buttons, stop question), input.
#include "ui/export_progress_modal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "core/text_table.h"
#include "core/time_text.h"
#include "media/i_media_source.h"
#include "ui/glyphs.h"
#include "ui/theme.h"

namespace zx::ui {

namespace {

using Zone = ExportProgressModal::Zone;

// The two buttons of the stop question are missing here because ZoneAt tests them first, by
// themselves. A new zone becomes clickable only once it is in this list as well as in Area and
// Act.
constexpr Zone kZones[] = {
    Zone::OpenButton,  Zone::CloseOption, Zone::SoundOption, Zone::OpenFolderOption,
    Zone::PauseButton, Zone::StopButton,  Zone::CloseButton, Zone::PlayButton,
};

// Left edge of the completion options, after the label column.
constexpr float kOptionsLeft = 100;

constexpr Color kPreviewFill = Color::FromRgb(0x0B0D14);
constexpr Color kLogFill = Color::FromRgb(0x0E0F12);
constexpr Color kLogDone = Color::FromRgb(0x6FCF97);
constexpr Color kLogInfo = Color::FromRgb(0x8ABAFF);
constexpr Color kLogPlain = Color::FromRgb(0x8A8F99);
constexpr Color kQuestionText = Color::FromRgb(0xEDEDED);

std::string Str(std::string_view s) {
    return std::string(s);
}

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

Color LogColor(const std::string& line) {
    if (StartsWith(line, "[DONE]")) return kLogDone;
    if (StartsWith(line, "[ERROR]") || StartsWith(line, "[STOP]")) return kDanger;
    if (StartsWith(line, "[SMART]") || StartsWith(line, "[ENCODER]")) return kLogInfo;
    return kLogPlain;
}

// Length of the well-formed UTF-8 sequence at s[i], 0 when it is not one.
std::size_t SequenceLength(const std::string& s, std::size_t i) {
    // A lead byte of 0x80 to 0xC1 or above 0xF4 leaves n at 0, and a sequence that the string's
    // end cuts short is refused before its other bytes are read.
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    if (b >= 0xE0 && b <= 0xEF) n = 3;
    if (b >= 0xF0 && b <= 0xF4) n = 4;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    // n is at least 2 here, so the second byte exists. E0 80 80 has well-formed continuation bytes
    // but would spell U+0000 in three bytes; the range test on b1 catches it.
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) ||
        (b == 0xF4 && b1 > 0x8F)) {
        return 0;  // overlong forms, surrogates, beyond U+10FFFF
    }
    return n;
}

// The warning sign of the stop question: a rounded triangle with an exclamation mark.
void DrawWarning(gfx::IRenderer& r, Pt c, float size, Color color) {
    const float h = size * 0.86f;
    gfx::PathData tri;
    tri.MoveTo(c.x, c.y - h / 2)
        .LineTo(c.x + size / 2, c.y + h / 2)
        .LineTo(c.x - size / 2, c.y + h / 2)
        .Close();
    r.FillPath(tri, color);
    const Color mark = kLogFill;
    r.FillRoundRect({{c.x - size * 0.045f, c.y - h * 0.18f, size * 0.09f, h * 0.36f}, 1}, mark);
    r.FillEllipse({c.x, c.y + h * 0.32f}, size * 0.055f, size * 0.055f, mark);
}

}  // namespace

// ---- construction and delivery ---------------------------------------------------------------

ExportProgressModal::ExportProgressModal(UIContext& context, core::ExportSettings& settings,
                                         std::vector<core::ExportItem> items,
                                         std::string outputFolder)
    : ModalHost(context, Str(core::Tr("출력 내보내기 진행 중")), kWidth),
      settings_(settings),
      items_(std::move(items)),
      folder_(std::move(outputFolder)),
      segmentCount_(static_cast<int>(items_.size())) {}

void ExportProgressModal::DeliverProgress(int permille, double timelinePos, int segmentIndex,
                                          int segmentCount) {
    // A late report must not move a finished (or failed) job's read-out.
    if (!running_) return;
    // A permille outside 0 to 1000 is clamped, and a negative position or a count of zero or less
    // keeps the last value. The segment index is stored as it comes and is limited where
    // PaintPreview uses it as a subscript.
    permille_ = std::clamp(permille, 0, 1000);
    if (timelinePos >= 0) timelinePos_ = timelinePos;
    segmentIndex_ = segmentIndex;
    if (segmentCount > 0) segmentCount_ = segmentCount;
    Invalidate(*ctx);
}

// Makes a log line fit for drawing: a byte that starts no valid UTF-8 sequence becomes a
// replacement character, an ASCII control character becomes a space, and the result is capped in
// bytes. A tab between a and b gives "a b".
std::string ExportProgressModal::DisplayLine(const std::string& line) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(std::min(line.size(), kLogDisplayBytes) + 3);
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t n = SequenceLength(line, i);
        std::string_view piece = n == 0 ? kReplacement : std::string_view(line).substr(i, n);
        const auto b = static_cast<unsigned char>(line[i]);
        if (n == 1 && (b < 0x20 || b == 0x7F)) piece = " ";
        // The cap counts output bytes, because a bad byte grows from one to three. The test is
        // made on whole pieces, so a character is never cut in half; the ellipsis may add its 3
        // bytes on top, which the reserve allows for.
        if (out.size() + piece.size() > kLogDisplayBytes) {
            out += "…";
            return out;
        }
        out += piece;
        i += n == 0 ? 1 : n;
    }
    return out;
}

void ExportProgressModal::AppendLog(const std::string& line) {
    log_.push_back(DisplayLine(line));
    while (log_.size() > kMaxLogLines) log_.pop_front();
    Invalidate(*ctx);
}

// Ends the job for this dialog: state first, then the title, then the completion options, which
// apply only to a successful result. Opening a folder falls back from the first output to the
// folder itself when there is no output or no reveal hook.
void ExportProgressModal::DeliverResult(const ExportOutcome& outcome) {
    // Taken only on the first result, and before running_ is cleared; OnContentMouse measures from
    // this moment how fresh the Close and Play buttons are.
    if (running_) endedAt_ = Now(*ctx);
    running_ = false;
    confirmStop_ = false;
    result_ = outcome;
    // The last progress report may have stopped short of the end, so success fills the bar itself;
    // after a failure or a stop the bar stays where it was.
    if (result_.ok) permille_ = 1000;
    UpdateTitle();
    if (result_.ok) {
        if (settings_.openFolderOnComplete) {
            if (!result_.outputs.empty() && ctx->revealInExplorer) {
                ctx->revealInExplorer(result_.outputs.front());
            } else if (!folder_.empty() && ctx->openFolder) {
                ctx->openFolder(folder_);
            }
        }
        // Names the base class directly, so the override that asks about stopping is not involved.
        // The code below still uses this object, so the base Close must not destroy it on the
        // spot.
        if (settings_.closeOnComplete) ModalHost::Close();
    }
    Invalidate(*ctx);
}

// Reads result_, so it has to follow the assignment in DeliverResult. Cancellation is tested
// before success, in the same order as in CurrentState, so the title and the status text agree
// whatever flags a result carries.
void ExportProgressModal::UpdateTitle() {
    if (result_.canceled) {
        title_ = Str(core::Tr("출력 내보내기 중단됨"));
    } else if (result_.ok) {
        title_ = Str(core::Tr("출력 내보내기 완료"));
    } else {
        title_ = Str(core::Tr("출력 내보내기 실패"));
    }
}

// ---- state texts -----------------------------------------------------------------------------

ExportProgressModal::State ExportProgressModal::CurrentState() const {
    // result_ means nothing until DeliverResult has filled it, so running_ decides first, and
    // paused_ counts only while the job runs.
    if (running_) return paused_ ? State::Paused : State::Running;
    if (result_.canceled) return State::Stopped;
    return result_.ok ? State::Done : State::Failed;
}

std::string ExportProgressModal::StatusText() const {
    switch (CurrentState()) {
        case State::Running:
        case State::Paused: {
            char buf[256];
            // A translation of this format must keep %d, %d and %s in that order, since the
            // arguments are fixed. The index counts from zero: index 1 of 3 segments reads 2/3,
            // and a count below 2 is shown as 1. Text beyond the buffer is cut off, not overrun.
            const std::string format = Str(core::Tr("구간 %d/%d  ·  %s"));
            std::snprintf(buf, sizeof buf, format.c_str(), segmentIndex_ + 1,
                          segmentCount_ < 2 ? 1 : segmentCount_,
                          core::FormatTime(timelinePos_).c_str());
            return buf;
        }
        case State::Stopped:
            return Str(core::Tr("중단됨"));
        case State::Done:
            return Str(core::Tr("완료"));
        case State::Failed:
            return Str(core::Tr("실패"));
    }
    return {};
}

// Integer division rounds down, so 999 still reads 99% and 100% appears only at a full 1000.
std::string ExportProgressModal::PercentText() const {
    return std::to_string(permille_ / 10) + "%";
}

std::vector<std::string> ExportProgressModal::VisibleLogLines() const {
    const std::size_t n = std::min(log_.size(), kShownLogLines);
    return {log_.end() - static_cast<std::ptrdiff_t>(n), log_.end()};
}

// ---- geometry --------------------------------------------------------------------------------

// Content rows, top down: preview (y0), status (y0 + 186), bar (+ 28), folder (+ 16),
// options (+ 40), log (+ 34), buttons (+ 146).
Rect ExportProgressModal::PreviewRect() const {
    const Rect c = ContentRect();
    return {c.x + 18, c.y + 14, c.w - 36, 180};
}

Rect ExportProgressModal::LogRect() const {
    const Rect p = PreviewRect();
    return {p.x, p.y + 186 + 28 + 16 + 40 + 34, p.w, 132};
}

Rect ExportProgressModal::ReasonRect() const {
    if (CurrentState() != State::Failed || result_.reason.empty()) return {};
    const Rect p = PreviewRect();
    const Rect close = Area(Zone::CloseButton);
    return {p.x, close.y, close.x - 12 - p.x, close.h};
}

// Gives a zone's place whether or not it is on offer, which painting and layout use; hit tests
// have to ask Offered as well. Pause and Stop share the button row with Play and Close and overlap
// them, since the two pairs are not offered together.
Rect ExportProgressModal::Area(Zone z) const {
    const Rect c = ContentRect();
    const float x0 = c.x + 18;
    const float w = c.w - 36;
    const float right = x0 + w;
    const float folderY = c.y + 14 + 186 + 28 + 16;
    const float optionY = folderY + 40;
    const float buttonY = optionY + 34 + 146;
    // The options start after the label's column, wide enough for its English text.
    const float third = (w - kOptionsLeft) / 3;
    const Pt centre = c.Center();
    switch (z) {
        case Zone::None:
            return {};
        case Zone::OpenButton:
            return {right - 96, folderY, 96, 30};
        case Zone::CloseOption:
            return {x0 + kOptionsLeft, optionY, third - 6, 24};
        case Zone::SoundOption:
            return {x0 + kOptionsLeft + third, optionY, third - 6, 24};
        case Zone::OpenFolderOption:
            return {x0 + kOptionsLeft + 2 * third, optionY, third - 6, 24};
        case Zone::StopButton:
            return {right - 108, buttonY, 108, 34};
        case Zone::PauseButton:
            return {right - 108 - 8 - 116, buttonY, 116, 34};
        case Zone::CloseButton:
            return {right - 96, buttonY, 96, 34};
        case Zone::PlayButton:
            return {right - 96 - 8 - 92, buttonY, 92, 34};
        case Zone::ContinueButton:
            return {centre.x - 8 - 116, centre.y + 30, 116, 34};
        case Zone::ConfirmStopButton:
            return {centre.x + 8, centre.y + 30, 116, 34};
    }
    return {};
}

// While the stop question is up only its two buttons count, so nothing behind it can be hovered or
// clicked. The default case covers Open and the three options, which are on offer both before and
// after the job ends.
bool ExportProgressModal::Offered(Zone z) const {
    const bool question = z == Zone::ContinueButton || z == Zone::ConfirmStopButton;
    if (confirmStop_) return question;
    switch (z) {
        case Zone::None:
            return false;
        case Zone::PauseButton:
        case Zone::StopButton:
            return running_;
        case Zone::CloseButton:
            return !running_;
        case Zone::PlayButton:
            return !running_ && result_.ok && !result_.outputs.empty();
        case Zone::ContinueButton:
        case Zone::ConfirmStopButton:
            return false;
        default:
            return true;
    }
}

Rect ExportProgressModal::ZoneRect(Zone z) const {
    return Offered(z) ? Area(z) : Rect{};
}

ExportProgressModal::Zone ExportProgressModal::ZoneAt(Pt p) const {
    for (Zone z : {Zone::ContinueButton, Zone::ConfirmStopButton}) {
        if (Offered(z) && Area(z).Contains(p)) return z;
    }
    for (Zone z : kZones) {
        if (Offered(z) && Area(z).Contains(p)) return z;
    }
    return Zone::None;
}

// ---- painting --------------------------------------------------------------------------------

void ExportProgressModal::PaintContent(gfx::IRenderer& r, Rect content) {
    const Rect preview = PreviewRect();
    PaintPreview(r, preview);
    PaintStatus(r);
    PaintBar(r, {preview.x, preview.y + 186 + 28, preview.w, 8});
    PaintFolder(r);
    PaintOptions(r);
    PaintLog(r, LogRect());
    PaintButtons(r);
    // Painted last so that it covers the rows, which still paint underneath and show through at
    // one tenth strength.
    if (confirmStop_) PaintQuestion(r, content);
}

void ExportProgressModal::PaintPreview(gfx::IRenderer& r, Rect box) {
    r.FillRect(box, kPreviewFill);
    StrokeInset(r, box, Color{1, 1, 1, 0.08f});

    // The output position mapped back to the source of the segment being worked on.
    media::MediaPicture picture;
    if (!items_.empty()) {
        // The speed applies only in Convert mode; a speed of zero or less counts as 1, which also
        // keeps the divisions below from dividing by zero.
        const double s = settings_.mode == core::ExportMode::Convert && settings_.speed > 0
                             ? settings_.speed
                             : 1.0;
        const int i = std::clamp(segmentIndex_, 0, static_cast<int>(items_.size()) - 1);
        // base is the output time used up by the earlier segments. At speed 2 with segments 10 to
        // 30 and 5 to 9, the first takes 10 s of output; a position of 11 in the second gives (11
        // - 10) * 2 + 5, so source time 7. The result is held between the segment's start and end.
        double base = 0;
        for (int j = 0; j < i; ++j) base += (items_[j].end - items_[j].start) / s;
        const core::ExportItem& item = items_[i];
        const double t = std::min(std::max(timelinePos_ - base, 0.0) * s + item.start, item.end);
        MediaSourceMap* sources = ctx->mediaSources;
        auto find = [sources](int id) -> media::IMediaSource* {
            if (!sources) return nullptr;
            auto it = sources->find(id);
            return it == sources->end() ? nullptr : it->second.get();
        };
        const double now = Now(*ctx);
        // A new frame is asked for only when the job is moving, the position has shifted by more
        // than 0.5 s and more than 0.8 s have passed since the last request; until then the old
        // request is kept. Otherwise each paint could ask the source for a different time.
        if (find(item.mediaId) && t >= 0 && running_ && !paused_ &&
            (requestTime_ < 0 || std::abs(requestTime_ - t) > 0.5) && now - requestClock_ > 0.8) {
            requestClock_ = now;
            requestTime_ = t;
            requestMedia_ = item.mediaId;
        }
        // Between requests the same media and time are asked for at each paint, so a frame still
        // being decoded turns up here once it is ready. Before the first request the computed
        // position is used.
        const int media = requestMedia_ >= 0 ? requestMedia_ : item.mediaId;
        const double time = requestTime_ >= 0 ? requestTime_ : t;
        if (media::IMediaSource* src = find(media); src && time >= 0) {
            picture = src->FrameAt(time);
            if (picture.IsImage()) {
                shownMedia_ = media;
                shownTime_ = time;
            }
        }
        // Until the new frame is decoded the store still holds the one shown last.
        if (!picture.IsImage() && shownMedia_ >= 0 &&
            (shownMedia_ != media || shownTime_ != time)) {
            if (media::IMediaSource* last = find(shownMedia_)) picture = last->FrameAt(shownTime_);
        }
    }
    if (!picture.IsImage()) {
        DrawIcon(r, Glyph::Export, box.Center(), 34, Color{1, 1, 1, 0.18f});
        return;
    }
    // Fits the picture inside the box with its proportions kept. In a box of 460 by 180 a 1920 by
    // 1080 picture would be 258.75 high at full width, so it becomes 320 by 180 with 70 DIPs free
    // on each side.
    const float aspect = static_cast<float>(picture.width) / static_cast<float>(picture.height);
    float w = box.w;
    float h = w / aspect;
    if (h > box.h) {
        h = box.h;
        w = h * aspect;
    }
    r.PushClip(box);
    r.DrawImage(picture.image, {box.x + (box.w - w) / 2, box.y + (box.h - h) / 2, w, h}, 1.0f);
    r.Pop();
}

void ExportProgressModal::PaintStatus(gfx::IRenderer& r) {
    const Palette& pal = Pal();
    const Rect p = PreviewRect();
    const float y = p.y + 186;
    const State state = CurrentState();
    gfx::TextStyle status = UiText(10.5f, 500);
    status.ellipsis = true;
    r.DrawText(StatusText(), {p.x, y, p.w * 0.6f, 16}, status,
               state == State::Failed ? kDanger : pal.textDisabled);
    r.DrawText(PercentText(), {p.x + p.w * 0.6f, y - 4, p.w * 0.4f, 22},
               MonoText(15, 800, gfx::TextAlign::Trailing),
               state == State::Done ? pal.success : pal.accentTextStrong);
}

void ExportProgressModal::PaintBar(gfx::IRenderer& r, Rect bar) {
    const Palette& pal = Pal();
    r.FillRoundRect({bar, 4}, pal.timelineBackground);
    const float filled = static_cast<float>(permille_) / 1000.0f * bar.w;
    if (filled <= 0.5f) return;
    const Rect part{bar.x, bar.y, filled, bar.h};
    r.FillRoundRect({part, 4}, gfx::Fill::Linear({part.x, part.y}, {part.x + part.w, part.y},
                                                 {{0, pal.accent}, {1, pal.accentHover}}));
    if (!running_ || paused_) return;
    // The stripes repeat every 14 DIPs and move right at 26 DIPs per second. At clock time 1 the
    // offset is 26 - 14 = 12, so the first stripe starts 2 DIPs left of the bar; beginning a full
    // period early lets stripes slide in from the edge, where the clip cuts them.
    const float offset = static_cast<float>(std::fmod(Now(*ctx) * 26.0, 14.0));
    r.PushRoundClip({part, 4});
    for (float x = part.x - 14 + offset; x < part.x + part.w; x += 14) {
        gfx::PathData stripe;
        stripe.MoveTo(x + 3, part.y)
            .LineTo(x + 8, part.y)
            .LineTo(x + 5, part.y + part.h)
            .LineTo(x, part.y + part.h)
            .Close();
        r.FillPath(stripe, Color{1, 1, 1, 0.13f});
    }
    r.Pop();
    // Asks for the next frame from within the paint; this keeps the stripes moving, and it ends
    // when the job pauses or finishes, because of the return above.
    Invalidate(*ctx);
}

void ExportProgressModal::PaintFolder(gfx::IRenderer& r) {
    const Palette& pal = Pal();
    const Rect open = Area(Zone::OpenButton);
    const Rect box{PreviewRect().x, open.y, open.x - 8 - PreviewRect().x, 30};
    r.FillRoundRect({box, 6}, pal.timelineBackground);
    StrokeInsetRound(r, box, 6, pal.ink08);
    gfx::TextStyle style = UiText(11, 400);
    style.ellipsis = true;
    r.DrawText(folder_, {box.x + 10, box.y, box.w - 20, box.h}, style, pal.textSecondary);
    PaintButton(r, Zone::OpenButton, Str(core::Tr("열기")), false);
}

void ExportProgressModal::PaintOptions(gfx::IRenderer& r) {
    const Palette& pal = Pal();
    const Rect first = Area(Zone::CloseOption);
    r.DrawText(Str(core::Tr("작업 완료 시")), {PreviewRect().x, first.y, kOptionsLeft - 6, 24},
               UiText(11.5f, 700), pal.textTertiary);
    const struct {
        Zone zone;
        const char* label;
        bool on;
    } options[] = {
        {Zone::CloseOption, "닫기", settings_.closeOnComplete},
        {Zone::SoundOption, "소리 알림", settings_.soundOnComplete},
        {Zone::OpenFolderOption, "폴더 열기", settings_.openFolderOnComplete},
    };
    for (const auto& o : options) {
        const Rect a = Area(o.zone);
        const bool hovered = hover_ == o.zone && !confirmStop_;
        const Rect box{a.x, a.y + (a.h - 16) / 2, 16, 16};
        if (o.on) {
            r.FillRoundRect({box, 4}, hovered ? pal.accentHover : pal.accent);
            DrawIcon(r, Glyph::Check, box.Center(), 12, Color::FromRgb(0xFFFFFF));
        } else {
            if (hovered) r.FillRoundRect({box, 4}, pal.ink.WithAlpha(0.08f));
            StrokeInsetRound(r, box, 4, pal.ink.WithAlpha(hovered ? 0.55f : 0.30f), 1.5f);
        }
        gfx::TextStyle style = UiText(11.5f, 500);
        style.ellipsis = true;
        r.DrawText(Str(core::Tr(o.label)), {box.x + 22, a.y, a.w - 22, a.h}, style,
                   o.on || hovered ? pal.text : pal.textSecondary);
    }
}

void ExportProgressModal::PaintLog(gfx::IRenderer& r, Rect box) {
    const Palette& pal = Pal();
    r.FillRoundRect({box, 6}, kLogFill);
    StrokeInsetRound(r, box, 6, pal.ink08);
    gfx::TextStyle style = MonoText(10.5f, 400);
    style.ellipsis = true;
    // Only the shown lines are laid out, however long the log is.
    const std::size_t n = std::min(log_.size(), kShownLogLines);
    float y = box.y + 6;
    for (std::size_t k = log_.size() - n; k < log_.size(); ++k, y += 15) {
        r.DrawText(log_[k], {box.x + 10, y, box.w - 20, 15}, style, LogColor(log_[k]));
    }
    // The cursor sits on the line after the last one and shows during the first half of each clock
    // second. With 7 lines above, it ends 126 DIPs down and fits in the box of 132; with 8 it
    // would need 141 and is left out.
    if (running_ && y + 15 <= box.y + box.h && std::fmod(Now(*ctx), 1.0) < 0.5) {
        r.DrawText("▋", {box.x + 10, y, 12, 15}, style, kLogInfo);
    }
}

void ExportProgressModal::PaintButton(gfx::IRenderer& r, Zone z, const std::string& label,
                                      bool primary) {
    const Rect rect = Area(z);
    // hover_ alone is not enough: while the question covers the other buttons it may still name
    // one of them, and Offered then keeps it from lighting up.
    const bool hovered = hover_ == z && Offered(z);
    if (primary) {
        PaintPrimaryButton(r, rect, 8, hovered, true);
    } else {
        PaintSecondaryButton(r, rect, 8, hovered);
    }
    r.DrawText(label, rect, UiText(12.5f, 600, gfx::TextAlign::Center),
               primary ? PrimaryLabelColor(true) : Pal().text);
}

// The pause sign is in no font a Linux desktop can be counted on to have, so the button draws
// it as two bars in front of the rest of its label.
void ExportProgressModal::PaintPauseButton(gfx::IRenderer& r) {
    const Rect rect = Area(Zone::PauseButton);
    PaintSecondaryButton(r, rect, 8, hover_ == Zone::PauseButton);
    std::string label = Str(core::Tr("⏸  일시 중지"));
    const std::string_view sign = "⏸";
    // A label of nothing but the sign is erased whole, since find_first_not_of then returns npos;
    // a translation that starts differently is kept whole and still gets the bars.
    if (label.starts_with(sign)) label.erase(0, label.find_first_not_of(' ', sign.size()));
    const gfx::TextStyle style = UiText(12.5f, 600);
    // Bars, the gap of 7 and the text are centred as one group. The cap leaves at least 7 DIPs on
    // each side: in the width of 116 the text gets 86 at most, and 9 + 7 + 86 = 102.
    const float textW = std::min(r.MeasureText(label, style).w, rect.w - 30);
    const float bars = 9;
    const float left = rect.x + (rect.w - (bars + 7 + textW)) / 2;
    const float barH = 10;
    const float top = rect.y + (rect.h - barH) / 2;
    r.FillRect({left, top, 3, barH}, Pal().text);
    r.FillRect({left + bars - 3, top, 3, barH}, Pal().text);
    r.DrawText(label, {left + bars + 7, rect.y, textW + 1, rect.h}, style, Pal().text);
}

void ExportProgressModal::PaintButtons(gfx::IRenderer& r) {
    const Palette& pal = Pal();
    if (running_) {
        PaintButton(r, Zone::StopButton, Str(core::Tr("작업 중단")), false);
        if (paused_) {
            PaintButton(r, Zone::PauseButton, Str(core::Tr("▶  작업 계속")), false);
        } else {
            PaintPauseButton(r);
        }
        return;
    }
    const Rect close = Area(Zone::CloseButton);
    PaintButton(r, Zone::CloseButton, Str(core::Tr("✓  닫기")), true);
    const State state = CurrentState();
    if (Offered(Zone::PlayButton)) {
        PaintButton(r, Zone::PlayButton, Str(core::Tr("▶  재생")), false);
        char buf[128];
        // A translation must keep %zu before %.1f, to match the arguments. Three outputs in 12.34
        // s read "3개 · 12.3초".
        const std::string format = Str(core::Tr("%zu개 · %.1f초"));
        std::snprintf(buf, sizeof buf, format.c_str(), result_.outputs.size(),
                      result_.elapsedSeconds);
        const Rect play = Area(Zone::PlayButton);
        r.DrawText(buf, {PreviewRect().x, close.y, play.x - 8 - PreviewRect().x, close.h},
                   UiText(11, 500), pal.textSecondary);
    } else if (state == State::Failed && !result_.reason.empty()) {
        // The failure stays readable after the log has scrolled on; the tooltip holds it whole.
        gfx::TextStyle style = UiText(11, 600);
        style.ellipsis = true;
        r.DrawText(result_.reason, ReasonRect(), style, kDanger);
    }
}

void ExportProgressModal::PaintQuestion(gfx::IRenderer& r, Rect content) {
    const Palette& pal = Pal();
    r.FillRect(content, kLogFill.WithAlpha(0.9f));
    const Pt c = content.Center();
    DrawWarning(r, {c.x, c.y - 62}, 34, kAttention);
    r.DrawText(Str(core::Tr("진행 중인 작업을 중단하시겠습니까?")),
               {content.x, c.y - 26 - 10, content.w, 20}, UiText(13, 700, gfx::TextAlign::Center),
               kQuestionText);
    r.DrawText(Str(core::Tr("지금까지 처리된 출력 파일은 삭제됩니다")),
               {content.x, c.y - 9, content.w, 18}, UiText(11.5f, 400, gfx::TextAlign::Center),
               kLogPlain);
    PaintButton(r, Zone::ContinueButton, Str(core::Tr("계속 진행")), false);
    const Rect stop = Area(Zone::ConfirmStopButton);
    r.FillRoundRect({stop, 8}, hover_ == Zone::ConfirmStopButton ? pal.accentHover : pal.accent);
    r.DrawText(Str(core::Tr("중단")), stop, UiText(12.5f, 600, gfx::TextAlign::Center),
               PrimaryLabelColor(true));
}

// ---- input -----------------------------------------------------------------------------------

void ExportProgressModal::Control(core::ExportControl c) {
    if (ctx->controlExport) ctx->controlExport(c);
}

// When the question itself pauses the job, paused_ stays false, so it records only the user's own
// choice. AnswerContinue relies on that: it resumes a job held by the question and leaves one that
// the user had paused as it was. The guard at the top keeps a second request from sending another
// Pause.
void ExportProgressModal::AskStop() {
    if (confirmStop_ || !running_) return;
    confirmStop_ = true;
    // The job holds still while the question is shown, unless the user paused it already.
    if (!paused_) Control(core::ExportControl::Pause);
}

void ExportProgressModal::AnswerContinue() {
    confirmStop_ = false;
    if (!paused_) Control(core::ExportControl::Resume);
}

void ExportProgressModal::Act(Zone z) {
    switch (z) {
        case Zone::None:
            return;
        case Zone::OpenButton:
            if (!result_.outputs.empty() && ctx->revealInExplorer) {
                ctx->revealInExplorer(result_.outputs.front());
            } else if (ctx->openFolder && !folder_.empty()) {
                ctx->openFolder(folder_);
            }
            return;
        case Zone::CloseOption:
            settings_.closeOnComplete = !settings_.closeOnComplete;
            break;
        case Zone::SoundOption:
            settings_.soundOnComplete = !settings_.soundOnComplete;
            break;
        case Zone::OpenFolderOption:
            settings_.openFolderOnComplete = !settings_.openFolderOnComplete;
            break;
        case Zone::PauseButton:
            Control(paused_ ? core::ExportControl::Resume : core::ExportControl::Pause);
            paused_ = !paused_;
            break;
        case Zone::StopButton:
            AskStop();
            break;
        case Zone::ContinueButton:
            AnswerContinue();
            break;
        case Zone::ConfirmStopButton:
            // The dialog does not count the job as ended here: running_ stays true until
            // DeliverResult arrives, so the Pause and Stop buttons are on offer again in the
            // meantime.
            confirmStop_ = false;
            Control(core::ExportControl::Stop);
            break;
        case Zone::CloseButton:
            ModalHost::Close();
            return;
        case Zone::PlayButton:
            if (ctx->openFile && !result_.outputs.empty()) ctx->openFile(result_.outputs.front());
            return;
    }
    Invalidate(*ctx);
}

bool ExportProgressModal::OnContentMouse(const MouseEvent& e) {
    switch (e.type) {
        case MouseEventType::Move:
        case MouseEventType::Leave: {
            const Zone z = e.type == MouseEventType::Move ? ZoneAt(e.pos) : Zone::None;
            if (z != hover_) {
                hover_ = z;
                Invalidate(*ctx);
            }
            return false;
        }
        case MouseEventType::LeftDown: {
            const Zone z = ZoneAt(e.pos);
            // The end of the job puts Play and Close where Pause and Stop were. A press that
            // comes too soon after that change was aimed at the old button: it is swallowed,
            // so a click meant to stop the job cannot close the dialog or open the output.
            const bool fresh = (z == Zone::CloseButton || z == Zone::PlayButton) &&
                               Now(*ctx) - endedAt_ < kFreshButtonSeconds;
            pressed_ = fresh ? Zone::None : z;
            return z != Zone::None;
        }
        case MouseEventType::LeftUp: {
            // Cleared before Act, which may close the dialog. A click counts only if the release
            // finds the pressed zone again: moving off it cancels, and so does the job ending in
            // between, since Pause and Stop are then no longer offered.
            const Zone z = pressed_;
            pressed_ = Zone::None;
            if (z == Zone::None || ZoneAt(e.pos) != z) return false;
            Act(z);
            return true;
        }
        default:
            return false;
    }
}

Cursor ExportProgressModal::ContentCursor(Pt p) {
    return ZoneAt(p) == Zone::None ? Cursor::Arrow : Cursor::Hand;
}

std::string ExportProgressModal::ContentTooltip(Pt p) {
    if (!confirmStop_ && ReasonRect().Contains(p)) return result_.reason;
    return {};
}

bool ExportProgressModal::OnKey(const KeyEvent& e) {
    if (e.key == Key::Enter) {
        // Enter answers the stop question with its filled button; otherwise it does nothing,
        // so that a key meant for the question never acts on the buttons behind it.
        if (confirmStop_) Act(Zone::ConfirmStopButton);
        return true;
    }
    if (e.key != Key::Escape) return false;
    // Escape works in stages: it first withdraws the question, else raises it for a running job,
    // and only a finished dialog lets the key through.
    if (confirmStop_) {
        AnswerContinue();
    } else if (running_) {
        AskStop();
    } else {
        return false;  // the root closes a finished dialog
    }
    Invalidate(*ctx);
    return true;
}

// Overrides the base so that a request to close the dialog of a running job turns into the stop
// question and the dialog stays. AskStop does nothing if the question is already up, so repeated
// requests do not change the state.
void ExportProgressModal::Close() {
    if (running_) {
        AskStop();
        Invalidate(*ctx);
        return;
    }
    ModalHost::Close();
}

// The log is excluded along with the offered buttons, and while the question is up no part of the
// content counts as a drag area.
bool ExportProgressModal::IsFrameDragArea(Pt p) {
    return !confirmStop_ && ZoneAt(p) == Zone::None && !LogRect().Contains(p);
}

}  // namespace zx::ui
