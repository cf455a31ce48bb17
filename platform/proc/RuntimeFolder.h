#pragma once

namespace platform {

// Gives the process a runtime folder (XDG_RUNTIME_DIR) that Qt accepts without a
// warning, before the application object exists. A program started without one (from a
// service, cron, pkexec or a plain root shell), or as root with another user's, would
// otherwise have Qt complain on its error output when it first asks for the folder
// (a GUI application does at start).
//
// A folder already named is kept when it is fit: a real folder (not a link) that this
// process's user owns with mode 0700, or one that does not exist yet (Qt makes it).
// Otherwise the variable is set to the folder Qt itself falls back to,
// "<temporary folder>/runtime-<user>", made with mode 0700 when missing and given mode
// 0700 when this user owns it with another. When even that folder is not fit (a link,
// another user's), nothing changes and Qt says so.
void prepareRuntimeFolder();

} // namespace platform
