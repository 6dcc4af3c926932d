#pragma once

#include <QString>
#include <optional>

// Where downloaded videos live: one folder of the app's own under the temporary
// directory. File names come from addresses the server hands out, so a last path
// segment is used only when it is a plain file name; anything else is named by a hash
// of the address, keeping a plain extension.
namespace VideoFiles {

// Largest video body taken into memory and onto disk.
inline constexpr qint64 maxBytes = 512LL * 1024 * 1024;

// A relative address ("/media/...") prefixed with the media host's root.
QString completeAddress(const QString &address);
// The address without its query (and fragment).
QString withoutQuery(const QString &address);
// Whether `name` may be used as a file name as it is, on every platform.
bool isSafeName(const QString &name);
// The file name for an address: its last segment when safe, else a hash.
QString fileNameFor(const QString &address);
// <temp>/lumora-videos
QString folderPath();
// The folder, created owner-only; none when it cannot be ours (missing, a link, or
// another user's).
std::optional<QString> ensureFolder();
// folderPath() + "/" + fileNameFor(completeAddress(address)).
QString filePathFor(const QString &address);

} // namespace VideoFiles
