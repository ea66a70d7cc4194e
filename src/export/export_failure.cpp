#include "export/export_failure.h"

#include <cerrno>

namespace zx::exporting {

std::string SystemErrorKey(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "디스크 공간이 부족합니다";
        case EROFS:
        case EACCES:
        case EPERM:
            return "출력 폴더에 쓸 수 없습니다 (읽기 전용이거나 권한이 없습니다)";
        case ENOENT:
        case ENOTDIR:
            return "출력 폴더가 없습니다";
        case ENAMETOOLONG:
            return "파일 이름이 너무 깁니다";
        default:
            return "출력 파일을 만들 수 없습니다";
    }
}

}  // namespace zx::exporting
