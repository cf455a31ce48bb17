#pragma once

// The file-name index of this system. Linux keeps no index per volume: the nearest
// counterpart that root rebuilds is the file-name database of plocate or mlocate, which
// covers every volume at once, so a rebuild for one volume rebuilds it whole (never
// "updatedb -U", which would replace the whole database with that one volume's).
namespace FileIndex {

// Runs updatedb, relaying its output; answers its exit status, 1 (after saying so) when
// the system has no updatedb, 2 when it could not be run.
int rebuild();

} // namespace FileIndex
