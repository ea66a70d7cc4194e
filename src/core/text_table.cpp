// The text table is a constant list of rows; the map over it is built once, on first use of an
// English lookup, and is immutable afterwards.
#include "core/text_table.h"

#include <atomic>
#include <string>
#include <unordered_map>

#include "app/base/settings_store.h"
#include "app/base/system_language.h"

namespace zx::core {
namespace {

// Adjacent string literals are joined at compile time, so ZX_PRODUCT_WEB_ADDRESS has to be a
// literal macro and not a variable. The joined Korean text is the lookup key: a caller has to pass
// exactly the same bytes, address and space included, to get the English one.
#define ZX_WEB_OPEN_KO ZX_PRODUCT_WEB_ADDRESS " 열기"
// Korean puts the verb after the address and English before it, so the pair needs two complete
// texts instead of one translated word with the address attached. Both macros are undefined after
// the table because nothing else here uses them.
#define ZX_WEB_OPEN_EN "Open " ZX_PRODUCT_WEB_ADDRESS

// clang-format off
constexpr TextPair kPairs[] = {
    {"구간 선택", "Select segment"},
    {"[ 시작", "[ Start"},
    {"끝 ]", "End ]"},
    {"구간 해제", "Remove segment"},
    {"길이", "Dur."},
    {"바로 내보내기", "Export now"},
    {"타임라인에 추가", "Add to timeline"},
    {"왼쪽 라이브러리에서 미디어를 선택하세요", "Select media from the library on the left"},
    {"필름 스트립을 드래그해서 구간을 지정하세요", "Drag the filmstrip to set a segment"},
    {"타임라인에 추가   ↵", "Add to timeline   ↵"},
    {"여기부터 시작   [", "Start here   ["},
    {"여기까지 끝   ]", "End here   ]"},
    {"구간 재생", "Play segment"},
    {"구간 반복 해제   L", "Stop segment loop   L"},
    {"구간 반복   L", "Loop segment   L"},
    {"구간 해제   Esc", "Remove segment   Esc"},
    {"모든 구간 해제", "Remove all segments"},
    {"선택 구간만 재생", "Play selected segment only"},
    {"구간 시작을 현재 위치로 · [", "Set segment start to current position · ["},
    {"구간 끝을 현재 위치로 · ]", "Set segment end to current position · ]"},
    {"구간 선택 해제 · Esc", "Deselect segment · Esc"},
    {"시작 시간 직접 입력", "Enter start time manually"},
    {"끝 시간 직접 입력", "Enter end time manually"},
    {"시작 +0.1초 · Shift = +1초", "Start +0.1s · Shift = +1s"},
    {"시작 -0.1초 · Shift = -1초", "Start -0.1s · Shift = -1s"},
    {"끝 +0.1초 · Shift = +1초", "End +0.1s · Shift = +1s"},
    {"끝 -0.1초 · Shift = -1초", "End -0.1s · Shift = -1s"},
    {"구간 반복 재생 · L", "Loop segment playback · L"},
    {"선택 구간만 바로 내보내기 (타임라인은 그대로)", "Export only the selected segment (timeline stays unchanged)"},
    {"구간을 타임라인에 추가 · Enter", "Add segment to timeline · Enter"},
    {"구간 ", "Segment "},
    {"개", ""},
    {"맞춤", "Fit"},
    {"위 플레이어에서 구간을 지정해 [타임라인에 추가]를 누르세요", "Set a segment in the player above and press [Add to timeline]"},
    {"타임라인 내보내기", "Export timeline"},
    {"싱글 타임라인 · 구간을 드래그해 순서 변경 · 가장자리를 끌어 트리밍   |   Space 재생 · ←→ 프레임 · [ ] 시작·끝 · Del 삭제", "Single timeline · drag segments to reorder · drag edges to trim   |   Space play · ←→ frame · [ ] start·end · Del delete"},
    {"여기서 미리보기 재생   Space", "Play preview from here   Space"},
    {"앞으로 이동", "Move forward"},
    {"뒤로 이동", "Move backward"},
    {"구간 삭제   Del", "Delete segment   Del"},
    {"선택 해제", "Deselect"},
    {"여기로 이동", "Jump to here"},
    {"전체가 보이게 맞춤", "Fit all in view"},
    {"확대", "Zoom in"},
    {"축소", "Zoom out"},
    {"타임라인 미리보기 재생 · Space", "Play timeline preview · Space"},
    {"처음으로", "Go to start"},
    {"클립 삭제 · Del", "Delete clip · Del"},
    {"선택 구간을 앞으로 이동", "Move selected segment forward"},
    {"선택 구간을 뒤로 이동", "Move selected segment backward"},
    {"선택 구간 삭제 · Del", "Delete selected segment · Del"},
    {"타임라인 축소", "Zoom out timeline"},
    {"타임라인 확대", "Zoom in timeline"},
    {"타임라인 전체 내보내기 · Ctrl+Enter", "Export entire timeline · Ctrl+Enter"},
    {"미디어 라이브러리", "Media library"},
    {"미디어 가져오기", "Import media"},
    {"MP4 · MKV · MP3 · M4A 등 · 드래그 앤 드롭 지원", "MP4 · MKV · MP3 · M4A etc. · drag and drop supported"},
    {"편집 중", "Now editing"},
    {"분석 중… · ", "Analyzing… · "},
    {"미디어 파일 가져오기", "Import media files"},
    {"목록에서 삭제", "Remove from list"},
    {"열기", "Open"},
    {"저장", "Save"},
    {"내보내기", "Export"},
    {"프로젝트 저장 · Ctrl+S", "Save project · Ctrl+S"},
    {"프로젝트 열기 (.zxp) · Ctrl+O", "Open project (.zxp) · Ctrl+O"},
    {"실행 취소 · Ctrl+Z", "Undo · Ctrl+Z"},
    {"다시 실행 · Ctrl+Y", "Redo · Ctrl+Y"},
    {"내보내기 · Ctrl+Enter", "Export · Ctrl+Enter"},
    {"최소화", "Minimize"},
    {"닫기", "Close"},
    {"이전 키프레임 · Shift+←", "Previous keyframe · Shift+←"},
    {"이전 프레임 · ←", "Previous frame · ←"},
    {"재생/일시정지 · Space", "Play/pause · Space"},
    {"다음 프레임 · →", "Next frame · →"},
    {"다음 키프레임 · Shift+→", "Next keyframe · Shift+→"},
    {"재생 속도", "Playback speed"},
    {"음소거", "Mute"},
    {"볼륨", "Volume"},
    {"타임라인 — 구간 ", "Timeline — segments: "},
    {"미디어 없음", "No media"},
    {"구간 반복 재생", "Loop segment playback"},
    {"타임라인 미리보기", "Timeline preview"},
    {"미디어를 불러오세요", "Load media"},
    {"편집", "Edit"},
    {"환경설정", "Preferences"},
    {"출력 설정", "Output settings"},
    {"확인 중…", "Checking…"},
    {"  (+ 형식 다른 소스)", "  (+ sources in different formats)"},
    {"(오디오 없음)", "(no audio)"},
    {"⚡ 고속 모드 (무손실)", "⚡ Fast mode (lossless)"},
    {"변환 모드 (인코딩)", "Convert mode (encoding)"},
    {"화질 저하 없는 빠른 작업 모드", "Fast processing with no quality loss"},
    {"원하는 설정으로 인코딩 가능한 모드 (느림) — 가능하면 NVENC 하드웨어 가속 자동 사용", "Encode with the settings you want (slower) — NVENC hardware acceleration is used automatically when available"},
    {"고속 모드로는 하나로 합칠 수 없습니다 — ", "Fast mode cannot merge into one file — "},
    {"개를 각각 별도 파일로 저장합니다. 합치려면 변환 모드를 사용하세요.", " segments will be saved as separate files. Use convert mode to merge them."},
    {"고속 모드를 쓸 수 없어 변환 모드로 전환했습니다 — ", "Switched to convert mode because fast mode cannot be used — "},
    {"변환 모드는 다시 인코딩하지만, 형식이 달라도 하나의 파일로 합칠 수 있습니다.", "Convert mode re-encodes, but it can merge different formats into a single file."},
    {" 외", " and more"},
    {"파일 형식", "File format"},
    {"비디오 정보", "Video info"},
    {"오디오 정보", "Audio info"},
    {"비디오 코덱", "Video codec"},
    {"오디오 코덱", "Audio codec"},
    {"비디오 품질", "Video quality"},
    {"프레임레이트", "Frame rate"},
    {"해상도", "Resolution"},
    {"빠른 설정 (프리셋)", "Quick settings (presets)"},
    {"저장 옵션", "Save options"},
    {"(원본 파일명)", "(original file name)"},
    {"원본 파일명 유지 (뒤에 _cut)", "Keep original file name (with _cut suffix)"},
    {"  외 ", "  + "},
    {"(원본 파일 위치)", "(original file location)"},
    {"변경", "Change"},
    {"원본 파일과 같은 위치에 저장", "Save in the same location as the original file"},
    {"원본 파일은 덮어쓰지 않습니다 (같은 이름이면 자동으로 번호를 붙여 저장)", "Never overwrites the original file (adds a number automatically if the name is the same)"},
    {"옵션", "Options"},
    {"하나의 파일로 합치기", "Merge into a single file"},
    {"재생 시간 정보를 텍스트 파일(유튜브)로 저장", "Save playback time info to a text file (YouTube)"},
    {"유튜브 설명란에 붙여넣으면 챕터로 인식되는 형식 (0:00 부터 시작)", "A format YouTube recognizes as chapters when pasted into the description (starts at 0:00)"},
    {"오디오 트랙 추출하기 (.mp3 추가 생성)", "Extract audio track (creates an extra .mp3)"},
    {"오디오 트랙 제거하기 (영상에 소리 없음)", "Remove audio track (video will have no sound)"},
    {"스마트 컷", "Smart cut"},
    {"구간 시작 부분만 정밀 재인코딩해 지정한 지점부터 프레임 정확하게 시작합니다 (나머지는 무손실 복사)", "Precisely re-encodes only the start of each segment so it begins frame-accurately at the chosen point (the rest is copied losslessly)"},
    {"구간이 직전 키프레임부터 시작됩니다 — 지정 지점보다 앞부분이 조금 포함될 수 있습니다", "Segments start at the previous keyframe — a little extra footage before the chosen point may be included"},
    {"취소", "Cancel"},
    {"영상 나누기", "Split Video"},
    {"균등 N등분", "Equal parts"},
    {"시간 간격", "Time interval"},
    {"나누기", "Split"},
    {"약", "About"},
    {"길이의 구간", "long segments:"},
    {"개가 만들어집니다", " will be created"},
    {"기존 구간 선택은 초기화됩니다", "Existing range selections will be reset"},
    {"개", ""},
    {"시간", "h"},
    {"분", "m"},
    {"초", "s"},
    {"구간", "Ranges:"},
    {"개로 나눴습니다 — Enter 로 타임라인에 추가", " created — press Enter to add to timeline"},
    {"아직 분석 중인 미디어입니다", "This media is still being analyzed"},
    {"영상이 너무 짧아 나눌 수 없습니다", "The video is too short to split"},
    {"간격이 영상 길이보다 깁니다", "The interval is longer than the video"},
    {"▶  시작", "▶  Start"},
    {"고속 모드에서는 합칠 수 없어 구간별로 나눠 저장합니다", "Fast mode cannot merge, so segments are saved as separate files"},
    {"원본 유지", "Keep original"},
    {"원본 (높음)", "Original (high)"},
    {"높음", "High"},
    {"중간", "Medium"},
    {"낮음", "Low"},
    {"원본", "Original"},
    {"유튜브 1080p 30fps", "YouTube 1080p 30fps"},
    {"유튜브 720p 30fps", "YouTube 720p 30fps"},
    {"모바일 480p 30fps", "Mobile 480p 30fps"},
    {"출력 내보내기 진행 중", "Export in progress"},
    {"출력 내보내기 중단됨", "Export stopped"},
    {"출력 내보내기 완료", "Export complete"},
    {"출력 내보내기 실패", "Export failed"},
    {"구간 %d/%d  ·  %s", "Segment %d/%d  ·  %s"},
    {"중단됨", "Stopped"},
    {"완료", "Done"},
    {"작업 완료 시", "When finished"},
    {"소리 알림", "Sound alert"},
    {"폴더 열기", "Open folder"},
    {"▶  작업 계속", "▶  Resume"},
    {"⏸  일시 중지", "⏸  Pause"},
    {"작업 중단", "Stop job"},
    {"✓  닫기", "✓  Close"},
    {"▶  재생", "▶  Play"},
    {"%zu개 · %.1f초", "%zu segments · %.1fs"},
    {"진행 중인 작업을 중단하시겠습니까?", "Stop the current job?"},
    {"지금까지 처리된 출력 파일은 삭제됩니다", "Output files created so far will be deleted"},
    {"계속 진행", "Continue"},
    {"중단", "Stop"},
    {"Zolvex 사용법", "How to use Zolvex"},
    {"동영상을 자르고 붙이는 가장 빠른 방법 — 4단계면 충분합니다", "The fastest way to cut and join videos — just 4 steps"},
    {"1. 미디어 가져오기", "1. Import media"},
    {"영상을 창에 드래그하거나 [미디어 가져오기]를 누르세요 (MP4·MOV·MKV)", "Drag a video into the window or press [Import media] (MP4·MOV·MKV)"},
    {"2. 구간 선택", "2. Select a segment"},
    {"필름스트립을 드래그해 자를 구간을 지정하세요", "Drag the filmstrip to set the segment to cut"},
    {"[ ] = 시작·끝,  ←→ = 프레임,  Shift+←→ = 키프레임", "[ ] = start·end,  ←→ = frame,  Shift+←→ = keyframe"},
    {"3. 타임라인에 추가", "3. Add to timeline"},
    {"Enter 로 구간을 타임라인에 모아 순서를 바꾸거나,", "Press Enter to collect segments on the timeline and reorder them,"},
    {"[바로 내보내기]로 즉시 저장하세요", "or save instantly with [Export now]"},
    {"4. 내보내기", "4. Export"},
    {"고속 모드 = 무손실·초고속, 변환 모드 = 코덱·해상도 변경", "Fast mode = lossless·ultra fast, convert mode = change codec·resolution"},
    {"원본 파일은 절대 변경되지 않습니다", "Original files are never modified"},
    {"다시 띄우지 않기", "Don't show this again"},
    {"확인", "OK"},
    {"일반", "General"},
    {"메인창", "Main window"},
    {"정보", "About"},
    {"업데이트 확인", "Check for updates"},
    {"정말 초기화할까요?", "Really reset all settings?"},
    {"모든 설정 초기화", "Reset all settings"},
    {"언어", "Language"},
    {"한국어", "Korean"},
    {"선택하면 즉시 적용됩니다", "Applied immediately when selected"},
    {"업데이트", "Updates"},
    {"업데이트 자동 확인", "Check for updates automatically"},
    {"실행 시 새 버전이 있는지 자동으로 확인합니다", "Automatically checks for a new version at startup"},
    {"색상 테마", "Color theme"},
    {"클릭하면 바로 적용됩니다.", "Applied as soon as you click."},
    {"빠르고 쉬운 무료 동영상 자르기·붙이기", "Fast and easy free video cutting·joining"},
    {"고속 무손실 컷 · 스마트 컷 · 다중 구간 · Vantorel", "Fast lossless cuts · smart cut · multiple segments · Vantorel"},
    {"홈페이지", "Website"},
    {"라이트 테마는 준비 중입니다", "Light theme is coming soon"},
    {"모든 설정을 기본값으로 되돌렸습니다", "All settings restored to defaults"},
    {"새 버전이 있는지 지금 확인", "Check now for a new version"},
    {"모든 설정을 기본값으로 (프로젝트 파일은 유지)", "Reset all settings to defaults (project files are kept)"},
    {ZX_WEB_OPEN_KO, ZX_WEB_OPEN_EN},
    {"내보낼 수 있는 구간이 없습니다", "No segments to export"},
    {"먼저 구간을 지정하세요", "Set a segment first"},
    {"저장   Ctrl+S", "Save   Ctrl+S"},
    {"프로그램 종료", "Exit program"},
    {"타임라인이 비어 있습니다", "Timeline is empty"},
    {"구간을 삭제했습니다", "Segment deleted"},
    {"모든 구간을 해제했습니다", "All segments removed"},
    {"시간 형식: HH:MM:SS.cc", "Time format: HH:MM:SS.cc"},
    {" 불러옴", " loaded"},
    {"데모의 모든 파일을 이미 불러왔습니다", "All demo files have already been loaded"},
    {"이미 불러온 파일입니다", "This file is already loaded"},
    {"불러올 수 없는 파일입니다 — ", "Cannot load this file — "},
    {"목록에서 삭제했습니다 (연결된 타임라인 구간 포함)", "Removed from list (including linked timeline segments)"},
    {" — 타임라인에 추가됨 (", " — added to timeline ("},
    {"개 — 타임라인에 추가됨 (", " segments — added to timeline ("},
    {"되돌릴 작업이 없습니다", "Nothing to undo"},
    {"실행 취소", "Undo"},
    {"다시 실행할 작업이 없습니다", "Nothing to redo"},
    {"다시 실행", "Redo"},
    {"프로젝트 저장됨 — ", "Project saved — "},
    {"저장됨 — ", "Saved — "},
    {"프로젝트 열림 — ", "Project opened — "},
    {"타임라인에 구간을 먼저 추가하세요", "Add a segment to the timeline first"},
    {"출력 설정 — 다음 단계에서 지원됩니다", "Output settings — coming in a future update"},
    {"실제 파일이 아닌 미디어는 내보낼 수 없습니다", "Cannot export media that is not an actual file"},
    {"스냅샷을 클립보드에 복사했습니다 (데모)", "Snapshot copied to clipboard (demo)"},
    {"파일 형식이 다릅니다 (", "File formats differ ("},
    {"해상도가 다릅니다 (", "Resolutions differ ("},
    {"프레임레이트가 다릅니다 (", "Frame rates differ ("},
    {"영상과 오디오 파일이 섞여 있습니다", "Video and audio files are mixed"},
    {"오디오 전용 (비디오 없음)", "Audio only (no video)"},
    {"영상과 오디오 소스는 합칠 수 없어 구간별로 나눠 저장합니다.", "Video and audio sources cannot be merged — segments are saved separately."},
    {"개 · 총 ", " segments · total "},
    {" · 예상 크기 ", " · estimated size "},
    {" · 출력 ", " · output "},
    {"개 (", " segments ("},
    {"--pos 값이 잘못되었습니다", "Invalid --pos value"},
    {"--split/--interval 값이 잘못되었습니다", "Invalid --split/--interval value"},
    {"지원하지 않는 파일: ", "Unsupported file: "},
    {"파일을 열 수 없습니다: ", "Cannot open file: "},
    {"저장 실패 — 경로/권한을 확인하세요", "Save failed — check the path/permissions"},
    {"프로젝트 파일을 열 수 없습니다", "Cannot open the project file"},
    {"프로젝트 열기 실패 — ", "Failed to open project — "},
    {"구문 오류", "Syntax error"},
    {"Zolvex 프로젝트 파일이 아닙니다", "Not a Zolvex project file"},
    {"지원하지 않는 프로젝트 버전", "Unsupported project version"},
    {"이미 내보내기가 진행 중입니다", "An export is already in progress"},
    {" 을(를) 찾을 수 없습니다 — 프로그램 폴더 또는 ffmpeg 폴더에 넣어주세요", " not found — put it in the program folder or the ffmpeg folder"},
    {"내보내기를 시작할 수 없습니다", "Cannot start the export"},
    {"내보내기가 중단되었습니다", "Export stopped"},
    {"내보내기 실패 — 로그를 확인하세요", "Export failed — check the log"},
    {"출력 완료 — ", "Export complete — "},
    {"개 파일 생성됨", " file(s) created"},
    // Why an export failed (the job's reasons, shown by the tool and the window).
    {"ffmpeg 실행 실패 — 로그를 확인하세요", "ffmpeg failed — check the log"},
    {"출력 파일 생성 실패", "The output file was not created"},
    {"출력 파일을 만들 수 없습니다", "Cannot create the output file"},
    {"디스크 공간이 부족합니다", "The disk is full"},
    {"출력 폴더에 쓸 수 없습니다 (읽기 전용이거나 권한이 없습니다)", "The output folder cannot be written (it is read-only or not permitted)"},
    {"출력 폴더가 없습니다", "The output folder does not exist"},
    {"파일 이름이 너무 깁니다", "The file name is too long"},
    {"출력 파일을 미디어로 읽을 수 없습니다", "The output cannot be read as media"},
    {"출력 파일에 영상이 없습니다 — 원본 구간에 영상 패킷이 없을 수 있습니다", "The output has no video — the source may hold no video packets there"},
    {"출력 파일에 오디오가 없습니다", "The output has no audio"},
    {"출력 파일이 계획보다 짧습니다 — 원본이 잘렸거나 바뀌었을 수 있습니다", "The output is shorter than planned — the source may be truncated or changed"},
    {"출력 파일이 계획보다 깁니다", "The output is longer than planned"},
    {"MP3로 추출할 오디오가 없습니다", "There is no audio to extract as MP3"},
    {"소리 제거와 MP3 추출은 함께 쓸 수 없습니다", "Removing the sound and extracting MP3 cannot be combined"},
    {"MP3 추출 실패", "MP3 extraction failed"},
    {"원본 파일이 없습니다", "The source file is missing"},
    {"원본이 일반 파일이 아닙니다", "The source is not a regular file"},
    {"원본 파일이 바뀌었거나 사라졌습니다", "The source file changed or vanished"},
    {"ffmpeg를 시작할 수 없습니다", "Cannot start ffmpeg"},
    {"ffmpeg가 비정상 종료되었습니다", "ffmpeg crashed"},
    {"ffmpeg가 강제로 종료되었습니다", "ffmpeg was killed"},
    {"ffmpeg 오류", "ffmpeg reported an error"},
    {"내보내기 실패 — ", "Export failed — "},
    {"영상 크기가 너무 커서 변환할 수 없습니다", "The picture is too large to convert"},
    // The project reader's errors.
    {"문자열 기대", "Text expected"},
    {"문자열 잘림", "The file ends inside a text (truncated)"},
    {"이스케이프 잘림", "The file ends inside an escape (truncated)"},
    {"알 수 없는 이스케이프", "Unknown escape"},
    {"\\u 잘림", "The file ends inside a \\u escape (truncated)"},
    {"\\u 16진수 오류", "Bad hexadecimal digits in a \\u escape"},
    {"숫자 기대", "Number expected"},
    {"불리언 기대", "true or false expected"},
    {"값 기대", "Value expected"},
    {"중첩 잘림", "The file ends inside an object or a list (truncated)"},
    {"프로젝트 파일이 너무 큽니다", "The project file is too large"},
    // The update check's question box.
    {"예", "Yes"},
    {"아니요", "No"},
    // The export progress dialog's status line of a failed job.
    {"실패", "Failed"},
    // No file chooser could be shown (no portal, zenity or kdialog).
    {"파일 선택 창을 열 수 없습니다 — zenity 또는 kdialog를 설치하세요",
     "Cannot open a file chooser — install zenity or kdialog"},
    // Nothing on the desktop could open a folder, a file or a web page (no xdg-open, and for
    // a file shown in its folder no file manager on the session bus).
    {"폴더를 열 수 없습니다 — xdg-utils(xdg-open)를 설치하세요",
     "Cannot open the folder — install xdg-utils (xdg-open)"},
    {"파일을 열 수 없습니다 — xdg-utils(xdg-open)를 설치하세요",
     "Cannot open the file — install xdg-utils (xdg-open)"},
    {"웹 페이지를 열 수 없습니다 — xdg-utils(xdg-open)를 설치하세요",
     "Cannot open the web page — install xdg-utils (xdg-open)"},
    // Extracting audio from outputs that are MP3 files already makes nothing.
    {"출력 파일이 이미 MP3라 오디오를 따로 추출하지 않습니다",
     "The output is already an MP3, so no separate audio track is extracted"},
    {"AVI 원본의 영상 패킷에 표시 시각이 없어 빠른 모드로는 정확히 자를 수 없습니다",
     "The AVI source's video packets carry no presentation times: fast mode cannot cut it exactly"},
    // A medium of 0.15 s or less (one or a few frames) cannot hold a marked segment.
    {"미디어가 너무 짧아 구간을 지정할 수 없습니다 (0.15초 이하)",
     "The media is too short to set a segment (0.15 s or less)"},
    // A library card whose file was moved or deleted after the import.
    {"원본 파일을 찾을 수 없음", "Source file not found"},
};
// clang-format on

#undef ZX_WEB_OPEN_KO
#undef ZX_WEB_OPEN_EN

// The one piece of mutable state here, read by Tr and uiLanguage and written by SetLanguage. It
// starts as Korean, so texts requested before any language is applied come back untranslated.
// Being atomic, it may be read on one thread while another switches the language. Relaxed order is
// enough because the flag doesn't announce any other data: the table's own initialisation does its
// own synchronisation.
std::atomic<bool> gEnglish{false};

// Keys and values are views of the string literals in kPairs, which live as long as the program,
// so no text is copied into the map. Once built, the map is only read, and concurrent lookups
// therefore need no lock.
const std::unordered_map<std::string_view, std::string_view>& Table() {
    // The language guarantees that a function-local static is initialised once even if several
    // threads arrive together; the others wait until the lambda has returned. They can't see a
    // half-filled map.
    static const auto* table = [] {
        // Allocated and deliberately not deleted, so no destructor runs for it at exit. A text
        // lookup from another static object's destructor, or from a thread still running during
        // shutdown, finds the map intact.
        auto* map = new std::unordered_map<std::string_view, std::string_view>();
        // Makes room for every row up front, so the map doesn't rehash while it is filled. The
        // figure is slightly generous, because repeated keys take no extra entry.
        map->reserve(std::size(kPairs));
        // emplace keeps the first row of a repeated key.
        for (const TextPair& pair : kPairs) map->emplace(pair.korean, pair.english);
        // From here on the pointer is to a const map, which makes the compiler refuse later
        // insertions. Code that adds a row has to add it to kPairs, not to the map.
        return map;
    }();
    return *table;
}

}  // namespace

// The Korean text serves as its own key, so a caller needs no separate identifier and a text
// without a row still appears, in Korean. In English mode Tr("취소") gives "Cancel". The result may
// be a view of the argument itself: when the argument is a temporary std::string, the result must
// be used or copied before that string is destroyed. Rows holding printf conversions, such as
// "%zu개 · %.1f초", keep the same conversions in the same order on both sides, and new rows must do
// so as well if they are used as formats.
std::string_view Tr(std::string_view korean) {
    // In Korean mode the argument comes straight back, with no hashing and without building the
    // map. The flag is read once per call, so a language switch during the call can't mix the two
    // paths.
    if (!gEnglish.load(std::memory_order_relaxed)) return korean;
    const auto& table = Table();
    // The match is byte for byte, including spaces and punctuation. "구간" gives "Ranges:", while
    // "구간 " with a trailing space is a different row and gives "Segment ". Changing a Korean text
    // at a call site without changing its row silently turns off the translation.
    auto it = table.find(korean);
    // A missing row is not an error: the caller gets its own text back and nothing is logged.
    return it == table.end() ? korean : it->second;
}

// Takes effect for later Tr calls; a text already fetched stays in the old language until it is
// requested again. The choice is not stored by this function.
void SetLanguage(std::string_view code) {
    // The comparison is exact and case-sensitive, so "EN", "en-US" or an unknown code selects
    // Korean just as "ko" does.
    gEnglish.store(code == "en", std::memory_order_relaxed);
}

// Reports the language in effect, not the code last passed in: after SetLanguage("fr") it returns
// "ko". Its result can be handed back to SetLanguage to restore the same state.
std::string_view uiLanguage() {
    // Both results are literals, so the view stays valid after a later language switch, though it
    // then names the old language.
    return gEnglish.load(std::memory_order_relaxed) ? "en" : "ko";
}

// Decides without reading or changing any state, so the rule can be exercised with plain
// arguments. An explicit setting wins over the system: ("en", true) gives "en" and ("ko", false)
// gives "ko". The result views a literal rather than storedSetting, so it may outlive the string
// passed in.
std::string_view ChooseLanguage(std::string_view storedSetting, bool systemIsKorean) {
    // The system language counts only when the setting is empty. A system that isn't Korean gets
    // English here, whatever its own language is.
    if (storedSetting.empty()) return systemIsKorean ? "ko" : "en";
    // A setting that is present but unknown falls back to Korean, unlike an empty one: ("fr",
    // false) gives "ko" even though the system is not Korean. This agrees with SetLanguage, which
    // also treats everything except "en" as Korean.
    return storedSetting == "en" ? "en" : "ko";
}

// Joins the three steps: read the setting, choose a code, switch the flag. Tr calls made before it
// use whatever language was in effect until then, so it should run before texts are fetched for
// display.
void ApplyLanguageSetting() {
    // An empty result sends the choice to the system language; anything else is judged by
    // ChooseLanguage as it stands.
    std::string stored = app::ReadSetting("Language");
    // The system language is queried on every call, even when the stored setting decides, because
    // it is evaluated as an argument before ChooseLanguage looks at the setting.
    SetLanguage(ChooseLanguage(stored, app::SystemLanguageIsKorean()));
}

// Ignores the stored setting and neither reads nor clears it. If a setting is still stored, a
// later ApplyLanguageSetting brings that language back.
void ApplyDefaultLanguage() {
    // The same result as ChooseLanguage gives for an empty setting; the two places have to change
    // together if the default rule changes.
    SetLanguage(app::SystemLanguageIsKorean() ? "ko" : "en");
}

// Gives the raw rows in source order, repeated keys included, without building the map. This is
// the view to use for walking over all texts, since the map has no defined order.
std::span<const TextPair> TextPairs() {
    // The span refers to the constant array itself, so it stays valid for the whole run and
    // copying it copies no rows.
    return kPairs;
}

// Counts distinct Korean keys, so it can be smaller than TextPairs().size(): "개" is listed twice
// and counts once. Comparing the two sizes shows whether rows repeat a key; a repeated key with a
// different English text would have its later text ignored.
std::size_t TextTableSize() {
    // Builds the map if no lookup has done so yet, even while the language is Korean.
    return Table().size();
}

}  // namespace zx::core
