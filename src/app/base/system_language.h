#pragma once
namespace zx::app {
// True when the first set of LANGUAGE, LC_ALL, LC_MESSAGES and LANG starts with "ko".
bool SystemLanguageIsKorean();
}  // namespace zx::app
