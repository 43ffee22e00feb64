#pragma once

namespace update {

// Who brings a newer build. A per-user install updates itself through "Kontrola nové verze"; a system
// package leaves that to the package manager, which owns the program's files. Chosen when the program is
// built (PAWDESK_PACKAGED).
enum class UpdateChannel { Program, SystemPackages };

} // namespace update
