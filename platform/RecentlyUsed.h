#pragma once
// The desktop's list of recently used files: $XDG_DATA_HOME/recently-used.xbel
// (by default ~/.local/share/recently-used.xbel), the XBEL file that file
// managers, file dialogs and docks read and write.
//
// AddToRecentlyUsed merges one document into what the file holds: every other
// bookmark and every other program's record stays as it is; the document's
// bookmark is made or its times brought up to date, with Lirabo's record of it
// (its count of uses). The file is replaced atomically by a new one made in
// its own folder, readable by the user only; when another program wrote it
// meanwhile the merge is made again. What the file may be is bounded: a file
// over 16 MB, one that does not parse, a link, or anything but a regular file
// of the user's own is left as it is, and so is a folder others may write
// into. At most 1000 bookmarks are kept: past that, the longest unused go.

#include <QByteArray>
#include <QString>

namespace lirabo {

inline constexpr qint64 kRecentlyUsedMaxBytes = 16 * 1024 * 1024;
inline constexpr int kRecentlyUsedMaxBookmarks = 1000;

// `path` is the document's absolute path as the file system names it. False,
// with the reason in `why`, when the list was left as it was.
bool AddToRecentlyUsed(const QByteArray& path, QString* why = nullptr);

} // namespace lirabo
