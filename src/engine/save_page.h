// The browser's storage as the page's script gives it to the save store's web back end
// (web/glue.js, `Module.ucStore`). Records are opaque bytes under ids of bytes.
#pragma once

#include <string>
#include <string_view>

namespace uc::save_page {

// Every record kept (IndexedDB's, with the journal's over them), as frames: a 4-byte
// little-endian length and the id, then the same for the record.
std::string load();
// The earlier site's save file and its WAL, while they have not been carried over.
bool oldFiles(std::string& db, std::string& wal);
// Keeps the frames of one group, all or none: true when they are on the disk (the
// journal took them, or IndexedDB will a moment later).
bool commit(std::string_view frames);

}  // namespace uc::save_page
