/*
 * The first non-empty variable decides even when a later one names Korean; an empty one counts as
 * unset.
 */
#include "app/base/system_language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace zx::app {

bool SystemLanguageIsKorean() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return std::strncmp(v, "ko", 2) == 0;
    }
    return false;
}

}  // namespace zx::app
