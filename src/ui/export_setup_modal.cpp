// Sections: construction, analysis and composition, the content height, hit testing and
// cursors, mouse, the zone actions, keys and the name editor, dropdowns. Painting is in
// export_setup_modal_paint.cpp.
#include "ui/export_setup_modal.h"

#include <algorithm>
#include <utility>

#include "core/editor_state.h"
#include "core/text_table.h"
#include "export/smart_cut_codecs.h"

namespace zx::ui {
namespace {

using P = ExportSetupModal::Part;
using core::ExportMode;

// Depends on the enumerator order: the selects must stay contiguous from VideoCodecSelect to
// PresetSelect, because Act sends whatever falls in this range to OpenSelect.
bool IsSelect(P p) {
    return p >= P::VideoCodecSelect && p <= P::PresetSelect;
}

// The selects that make no sense without video.
bool IsVideoSelect(P p) {
    // AudioCodecSelect and SpeedSelect are left out, so they stay enabled when every item is
    // audio.
    return p == P::VideoCodecSelect || p == P::QualitySelect || p == P::FrameRateSelect ||
           p == P::ResolutionSelect || p == P::PresetSelect;
}

// Characters a file name may not hold on any desktop the outputs may be copied to.
bool IsNameForbidden(std::uint32_t ch) {
    if (ch < 32) return true;
    switch (ch) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            return true;
        default:
            return false;
    }
}

// Encodes one code point in one to four bytes. The caller must have excluded surrogates and values
// above 0x10FFFF, as TypeChar does. For example U+D55C takes the three-byte branch and becomes ED
// 95 9C.
void AppendUtf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The folder part of a source path: the text before its last '/' or '\'; the root for a file
// directly in it.
std::string FolderOf(const std::string& path) {
    // Both separators count, whatever the platform: "/clips/a.mp4" is cut at index 6 and gives
    // "/clips", while a bare "a.mp4" gives an empty string.
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return {};
    if (cut == 0) return path.substr(0, 1);
    return path.substr(0, cut);
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

ExportSetupModal::ExportSetupModal(UIContext& context, core::ExportSettings& settings,
                                   std::vector<core::ExportItem> items)
    : ModalHost(context, std::string(core::Tr("출력 설정")), kWidth),
      settings_(settings),
      items_(std::move(items)) {
    // These four facts are worked out once from the items and steer the rest of the dialog. The
    // settings belong to the caller, so the corrections below take effect there even if the user
    // cancels.
    compatible_ = exporting::FastMergeCompatible(items_);
    blocker_ = exporting::FastMergeBlocker(items_);
    allAudio_ = exporting::IsAllAudio(items_);
    mixed_ = exporting::IsMixed(items_);

    const std::size_t n = items_.size();
    const bool fast = settings_.mode == ExportMode::Fast;
    // With audio-only items, removing the audio would leave nothing to write. PartEnabled keeps
    // the checkbox disabled for the same reason.
    if (allAudio_) settings_.removeAudio = false;
    if (n > 1 && fast && compatible_) settings_.merge = true;
    // Several items that cannot be joined in Fast mode move the job to Convert. autoSwitched_
    // remembers that the dialog did this, so ShowsNotice keeps the notice up in Convert mode too.
    if (fast && !compatible_ && n > 1) {
        settings_.mode = ExportMode::Convert;
        settings_.merge = true;
        autoSwitched_ = true;
    }
    // Must come last, because it overrules the merge set above. It reads settings_.mode again
    // since the switch may have changed it. Three mixed, incompatible items in Fast mode thus end
    // in Convert with merge off.
    if (n < 2 || mixed_ || (settings_.mode == ExportMode::Fast && !compatible_)) {
        settings_.merge = false;
    }
}

ExportSetupModal::~ExportSetupModal() = default;

// ---- analysis and composition ------------------------------------------------------------

void ExportSetupModal::DeliverAnalysis(std::vector<std::uint8_t> onKeyframe,
                                       std::vector<std::string> videoCodecNames,
                                       std::vector<std::string> audioCodecNames) {
    // onKeyframe and videoCodecNames are read by the same segment index in ShowsSmartCut. Until
    // this call the smart-cut option stays hidden; afterwards the content may grow by its 40
    // units.
    onKeyframe_ = std::move(onKeyframe);
    videoCodecNames_ = std::move(videoCodecNames);
    audioCodecNames_ = std::move(audioCodecNames);
    analysisReady_ = true;
    Invalidate(*ctx);
}

void ExportSetupModal::SetComposition(std::string_view text, int cursor) {
    // Composition text arriving after the edit has ended is dropped, so it cannot linger into the
    // next one.
    if (!editing_) return;
    composition_ = std::string(text);
    compositionCursor_ = std::max(0, cursor);
    Invalidate(*ctx);
}

bool ExportSetupModal::ShowsSmartCut() const {
    if (settings_.mode != ExportMode::Fast || !analysisReady_) return false;
    // Only a segment that starts between keyframes of video the job can smart-cut gains from
    // it; other codecs start at the keyframe before whatever the checkbox says.
    for (std::size_t i = 0; i < onKeyframe_.size(); ++i) {
        // Skips segments that already start on a keyframe and those without a codec name, which
        // also keeps the lookup below in range. With onKeyframe_ {1, 0} only the second segment's
        // codec decides.
        if (onKeyframe_[i] != 0 || i >= videoCodecNames_.size()) continue;
        if (!exporting::SmartCutEncoder(videoCodecNames_[i]).empty()) return true;
    }
    return false;
}

bool ExportSetupModal::OutputsAreMp3() const {
    const std::vector<std::string> names = exporting::OutputNames(settings_, items_);
    // all_of is true for an empty range, so no outputs must be answered separately.
    if (names.empty()) return false;
    // The names carry their extensions in lower case.
    return std::all_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.ends_with(".mp3"); });
}

// Fast mode shows the notice whenever several items are incompatible; Convert shows it only after
// the automatic switch. ChooseFast clears autoSwitched_, so going to Fast and back to Convert by
// hand removes it.
bool ExportSetupModal::ShowsNotice() const {
    const bool convert = settings_.mode == ExportMode::Convert;
    return !compatible_ && items_.size() > 1 && (!convert || autoSwitched_);
}

// ---- the content height ------------------------------------------------------------------

float ExportSetupModal::ContentHeight() {
    // The height follows the current settings, so toggling mode, merge or chapters changes it at
    // the next call. Without notice, merge or smart cut, Convert gives 64 + 168 + 52 + 218 + 48 +
    // 94 = 644 and Fast gives 64 + 78 + 218 + 48 + 94 = 502.
    const bool convert = settings_.mode == ExportMode::Convert;
    const float a = ShowsNotice() ? 112 : 64;
    float b = (convert ? a + 168 + 52 : a + 78) + 94 + 66 + 34 + 24;
    if (settings_.merge) {
        b += 24;
        if (settings_.chapters) b += 14;
    }
    b += 48;
    if (ShowsSmartCut()) b += 40;
    return b + 30 + 64;
}

// ---- hit testing and cursors -------------------------------------------------------------

ExportSetupModal::Part ExportSetupModal::PartAt(Pt p) const {
    // The index into rects_ is the part's enum value, and slot 0 is never tested. A part with an
    // empty rectangle cannot be hit, and where rectangles overlap the lower value wins.
    for (std::size_t i = 1; i < rects_.size(); ++i) {
        const Rect& r = rects_[i];
        if (r.w > 0 && r.h > 0 && r.Contains(p)) return static_cast<Part>(i);
    }
    return Part::None;
}

bool ExportSetupModal::PartEnabled(Part p) const {
    const bool convert = settings_.mode == ExportMode::Convert;
    const std::size_t n = items_.size();
    // Answered before the switch, so the video selects need no case there; the default would
    // enable them.
    if (IsVideoSelect(p)) return !allAudio_;
    switch (p) {
        case P::None:
        case P::Count:
            return false;
        case P::ChangeFolderButton:
            return !settings_.saveToSourceFolder;
        case P::MergeCheck:
            // Merging needs at least two items of one kind. Convert can then always join them,
            // while Fast needs compatible ones; the constructor and ChooseFast apply the same
            // rule.
            return n > 1 && !mixed_ && (convert || compatible_);
        case P::ExtractMp3Check:
            // Extracting and removing the audio exclude each other: either can be toggled only
            // while the other is off.
            return !settings_.removeAudio;
        case P::RemoveAudioCheck:
            return !settings_.extractMp3 && !allAudio_;
        case P::StartButton:
            return n > 0;
        default:
            return true;
    }
}

Cursor ExportSetupModal::ContentCursor(Pt p) {
    // An open list decides the cursor over the whole content, including the controls it covers.
    if (dropdown_ && !dropdownClosing_) return dropdown_->CursorAt(p);
    const Part part = PartAt(p);
    if (part == P::NameField) return Cursor::IBeam;
    if (part == P::None || !PartEnabled(part)) return Cursor::Arrow;
    return Cursor::Hand;
}

bool ExportSetupModal::IsFrameDragArea(Pt p) {
    // While a name is being edited, a press on empty space has to reach OnContentMouse to commit
    // it, and an open list has to see presses beside it, so neither state offers a drag area.
    return PartAt(p) == P::None && !dropdown_ && !editing_;
}

// ---- mouse -------------------------------------------------------------------------------

bool ExportSetupModal::OnContentMouse(const MouseEvent& e) {
    if (dropdown_ && !dropdownClosing_) {
        // The list sees each event first. If it does not consume the event, handling goes on to
        // the controls below, with a list that has just closed already destroyed.
        const bool consumed = dropdown_->OnMouse(e);
        // The list has returned from its handler, so a list that closed can go now.
        if (dropdownClosing_) {
            dropdown_.reset();
            dropdownPart_ = P::None;
            dropdownClosing_ = false;
        }
        if (consumed) return true;
    }
    const Part zone = PartAt(e.pos);
    switch (e.type) {
        case MouseEventType::LeftDown:
        case MouseEventType::LeftDoubleClick:
            // A quick second click is still a click on the control under it.
            if (editing_ && zone != P::NameField) CommitEdit();
            // Stores None as well, so a press on empty space disarms whatever was armed before.
            pressed_ = zone;
            return zone != P::None;
        case MouseEventType::Move:
        case MouseEventType::Leave: {
            // Leaving clears the hover whatever position the event carries; a repaint is asked for
            // only when the hovered part changes.
            const Part now = e.type == MouseEventType::Leave ? P::None : zone;
            if (now != hovered_) {
                hovered_ = now;
                Invalidate(*ctx);
            }
            return false;
        }
        case MouseEventType::LeftUp: {
            // The press is cleared before Act runs, because Act may close or replace the dialog. A
            // click counts only if press and release hit the same part: pressing Start and
            // releasing over Cancel does nothing.
            const Part was = std::exchange(pressed_, P::None);
            if (zone == P::None || zone != was) return false;
            Act(zone);
            return true;
        }
        default:
            return false;
    }
}

// ---- the zone actions --------------------------------------------------------------------

void ExportSetupModal::Act(Part p) {
    // Cases that change a setting break out to the repaint at the end. Those that return have
    // either asked for one themselves, changed nothing, or may have ended the dialog.
    const std::size_t n = items_.size();
    if (IsSelect(p)) {
        if (PartEnabled(p)) OpenSelect(p, PartRect(p));
        return;
    }
    switch (p) {
        case P::FastModeCard:
            ChooseFast();
            break;
        case P::ConvertModeCard:
            settings_.mode = ExportMode::Convert;
            // Picking Convert turns merging on again even if the user had switched it off before.
            if (n > 1 && !mixed_) settings_.merge = true;
            break;
        case P::NameField:
            // A click inside the field while typing keeps what was typed.
            if (!editing_) BeginEdit();
            break;
        case P::KeepNameCheck:
            settings_.keepSourceName = !settings_.keepSourceName;
            // Keeping the source name discards the typed one. The edit is ended by hand here,
            // since CommitEdit would write the buffer back to outputName and derive keepSourceName
            // from it.
            if (settings_.keepSourceName) {
                settings_.outputName.clear();
                editing_ = false;
                buffer_.clear();
                composition_.clear();
            }
            break;
        case P::ChangeFolderButton:
            ChangeFolder();
            break;
        case P::OpenFolderButton:
            OpenFolder();
            return;
        case P::SourceFolderCheck:
            // outputDir is left alone, so unticking the box brings back the folder chosen earlier.
            settings_.saveToSourceFolder = !settings_.saveToSourceFolder;
            break;
        case P::MergeCheck:
            if (PartEnabled(p)) settings_.merge = !settings_.merge;
            break;
        case P::ChaptersCheck:
            settings_.chapters = !settings_.chapters;
            break;
        case P::ExtractMp3Check:
            if (PartEnabled(p)) {
                settings_.extractMp3 = !settings_.extractMp3;
                // Tested after the toggle and only when it was turned on. The option stays on; the
                // message merely says it adds nothing for these outputs.
                if (settings_.extractMp3 && OutputsAreMp3())
                    Status("출력 파일이 이미 MP3라 오디오를 따로 추출하지 않습니다");
            }
            break;
        case P::RemoveAudioCheck:
            if (PartEnabled(p)) settings_.removeAudio = !settings_.removeAudio;
            break;
        case P::SmartCutCheck:
            settings_.smartCut = !settings_.smartCut;
            break;
        case P::CancelButton:
            Close();
            return;
        case P::StartButton:
            Start();
            return;
        default:
            return;
    }
    Invalidate(*ctx);
}

void ExportSetupModal::ChooseFast() {
    settings_.mode = ExportMode::Fast;
    // The mode is now the user's own choice. An incompatible set still shows the notice, through
    // the Fast branch of ShowsNotice.
    autoSwitched_ = false;
    if (items_.size() < 2 || mixed_ || !compatible_) {
        // The message appears only if merging was on and is being taken away; a compatible set
        // keeps its merge setting as it was.
        if (settings_.merge) Status("고속 모드에서는 합칠 수 없어 구간별로 나눠 저장합니다");
        settings_.merge = false;
    }
}

void ExportSetupModal::ChangeFolder() {
    if (settings_.saveToSourceFolder || !ctx->pickExportFolder) return;
    // The picker answers later, possibly after the dialog closed; the settings outlive it.
    core::ExportSettings* settings = &settings_;
    UIContext* c = ctx;
    // Captures the settings and context pointers instead of this, which may be gone when the
    // answer comes. Both must outlive the picker.
    ctx->pickExportFolder([settings, c](std::string folder) {
        // An empty answer leaves the folder as it was.
        if (folder.empty()) return;
        settings->outputDir = std::move(folder);
        Invalidate(*c);
    });
}

void ExportSetupModal::OpenFolder() {
    std::string folder = settings_.outputDir;
    // Without a folder of its own the job falls back to the sources, and only the first item's
    // folder is opened, even if the others lie elsewhere.
    if (settings_.saveToSourceFolder || folder.empty()) {
        if (items_.empty()) return;
        folder = FolderOf(items_.front().path);
        if (folder.empty()) return;
    }
    if (ctx->openFolder) ctx->openFolder(folder);
}

void ExportSetupModal::Start() {
    if (items_.empty()) return;
    // Text still in buffer_ has to reach settings_.outputName before startExport reads the
    // settings.
    if (editing_) CommitEdit();
    if (ctx->startExport) {
        // May replace this dialog with the progress dialog; the root keeps it alive until the
        // handler has returned, but nothing here touches it afterwards.
        ctx->startExport(settings_);
    } else {
        Close();
    }
}

void ExportSetupModal::Status(std::string_view korean) {
    if (ctx->editor) ctx->editor->SetStatus(core::Tr(korean));
}

// ---- keys and the name editor ------------------------------------------------------------

bool ExportSetupModal::OnKey(const KeyEvent& e) {
    if (!editing_) {
        // Outside an edit only Ctrl+Enter is taken; other keys are reported as unhandled.
        if (e.key == Key::Enter && e.ctrl) {
            Start();
            return true;
        }
        return false;
    }
    // A character takes precedence over the key code, so Enter, Escape and Backspace act only in
    // events whose ch is 0.
    if (e.ch != 0) {
        TypeChar(e.ch);
    } else if (e.key == Key::Enter || e.key == Key::Escape) {
        // Escape commits just like Enter; it does not restore the old name. Ctrl+Enter during an
        // edit also only commits, so starting the export takes a second press.
        CommitEdit();
    } else if (e.key == Key::Backspace) {
        Backspace();
    }
    // While editing, every key counts as handled, including those that did nothing.
    return true;
}

void ExportSetupModal::BeginEdit() {
    editing_ = true;
    // Typing works on a copy; outputName keeps its old value until CommitEdit.
    buffer_ = settings_.outputName;
    composition_.clear();
    settings_.keepSourceName = false;
}

void ExportSetupModal::CommitEdit() {
    settings_.outputName = buffer_;
    // An empty name means the source name is kept, which undoes the clearing done by BeginEdit
    // when nothing was typed.
    settings_.keepSourceName = buffer_.empty();
    editing_ = false;
    composition_.clear();
    Invalidate(*ctx);
}

void ExportSetupModal::TypeChar(std::uint32_t ch) {
    // The input method commits what it composed as typed characters.
    composition_.clear();
    // Surrogates and values above 0x10FFFF have no valid UTF-8 form, and AppendUtf8 does not check
    // for them.
    const bool encodable = ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
    // The limit counts bytes, not characters, and is tested before the append, so the last
    // accepted character may carry the buffer up to three bytes past it.
    if (IsNameForbidden(ch) || !encodable || buffer_.size() >= kMaxNameBytes) {
        Invalidate(*ctx);
        return;
    }
    AppendUtf8(buffer_, ch);
    Invalidate(*ctx);
}

void ExportSetupModal::Backspace() {
    // Removes one whole code point: the loop drops the continuation bytes (10xxxxxx) and the line
    // after it the lead byte. For ED 95 9C it pops 9C and 95, then ED; for an ASCII letter the
    // loop does nothing.
    while (!buffer_.empty() && (static_cast<unsigned char>(buffer_.back()) & 0xC0) == 0x80) {
        buffer_.pop_back();
    }
    if (!buffer_.empty()) buffer_.pop_back();
    Invalidate(*ctx);
}

// ---- dropdowns ---------------------------------------------------------------------------

void ExportSetupModal::OpenSelect(Part part, Rect field) {
    std::vector<std::string> items;
    // -1 means no entry is current. Presets keep it, because the settings do not record which
    // preset was applied.
    int current = -1;
    auto translated = [&items](auto labels) {
        for (std::string_view l : labels) items.emplace_back(core::Tr(l));
    };
    switch (part) {
        case P::VideoCodecSelect:
            for (std::string_view l : core::kVideoCodecLabels) items.emplace_back(l);
            // The enum value serves as the list index and Pick casts it back, so the label tables
            // must keep the order of their enums.
            current = static_cast<int>(settings_.videoCodec);
            break;
        case P::AudioCodecSelect:
            translated(core::kAudioCodecLabels);
            current = static_cast<int>(settings_.audioCodec);
            break;
        case P::QualitySelect:
            for (const core::QualityLevel& q : core::kQualityLevels) {
                items.emplace_back(core::Tr(q.label));
            }
            current = settings_.quality;
            break;
        case P::FrameRateSelect:
            translated(core::kFrameRateLabels);
            current = static_cast<int>(settings_.frameRate);
            break;
        case P::ResolutionSelect:
            translated(core::kResolutionLabels);
            current = static_cast<int>(settings_.resolution);
            break;
        case P::SpeedSelect:
            for (const core::SpeedChoice& s : core::kSpeedChoices) items.emplace_back(s.label);
            current = core::SpeedChoiceIndex(settings_.speed);
            break;
        case P::PresetSelect:
            for (const core::ExportPreset& p : core::kExportPresets) {
                items.emplace_back(core::Tr(p.label));
            }
            break;
        default:
            return;
    }
    // A setting beyond the end of its label table opens the list with no current entry.
    if (current >= static_cast<int>(items.size())) current = -1;
    // A top limit just below the field's top makes the list open under the field.
    dropdown_ = std::make_unique<PopupList>(
        *ctx, std::move(items), current, field, field.y + 1,
        [this, part](int index) { Pick(part, index); }, false);
    // Only raises a flag: the list may be calling from inside its own OnMouse, and destroying it
    // here would free an object still in use. OnContentMouse drops it afterwards.
    dropdown_->onDismiss = [this] {
        dropdownClosing_ = true;
        Invalidate(*ctx);
    };
    dropdownPart_ = part;
    // A flag left by an earlier list would make OnContentMouse and ContentCursor ignore the new
    // one.
    dropdownClosing_ = false;
    Invalidate(*ctx);
}

void ExportSetupModal::Pick(Part part, int index) {
    // Must precede the cast, which would turn -1 into a huge index.
    if (index < 0) return;
    const auto k = static_cast<std::size_t>(index);
    switch (part) {
        case P::VideoCodecSelect:
            // The range check keeps the cast from producing a value outside the enum; the cases
            // below follow the same pattern.
            if (k < core::kVideoCodecLabels.size()) {
                settings_.videoCodec = static_cast<core::VideoCodec>(k);
            }
            break;
        case P::AudioCodecSelect:
            if (k < core::kAudioCodecLabels.size()) {
                settings_.audioCodec = static_cast<core::AudioCodec>(k);
            }
            break;
        case P::QualitySelect:
            if (k < core::kQualityLevels.size()) settings_.quality = static_cast<std::uint8_t>(k);
            break;
        case P::FrameRateSelect:
            if (k < core::kFrameRateLabels.size()) {
                settings_.frameRate = static_cast<core::FrameRateChoice>(k);
            }
            break;
        case P::ResolutionSelect:
            if (k < core::kResolutionLabels.size()) {
                settings_.resolution = static_cast<core::ResolutionChoice>(k);
            }
            break;
        case P::SpeedSelect:
            // Speed is stored as its value, not as an index, which is why OpenSelect needs
            // SpeedChoiceIndex to find the entry again.
            if (k < core::kSpeedChoices.size()) settings_.speed = core::kSpeedChoices[k].value;
            break;
        case P::PresetSelect:
            core::ApplyPreset(settings_, index);
            break;
        default:
            break;
    }
    Invalidate(*ctx);
}

}  // namespace zx::ui
