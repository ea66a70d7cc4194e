#pragma once
// The reasons an export failed, told in words a user can act on: each is a Korean text table
// key (its English form is in the text table) with the details that go after it.
#include <string>

namespace zx::exporting {

// The key for a system error met while creating, writing or renaming an output: the disk is
// full, the folder is read-only or gone, the name is too long, or a general text.
std::string SystemErrorKey(int error);

}  // namespace zx::exporting
