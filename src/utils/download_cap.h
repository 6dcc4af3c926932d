#pragma once

#include <QtGlobal>

class QNetworkReply;
class QUrl;

// Bounds what a download may bring in: the reply is aborted as soon as its announced
// or received size passes the cap, before the body is read, and is marked so the
// caller can tell a cap from other failures.
namespace DownloadCap {

// Any image a view loads from the network (wallpapers at full size included).
constexpr qint64 imageMaxBytes = 40LL * 1024 * 1024;

void apply(QNetworkReply *reply, qint64 maxBytes);
bool wasCapped(const QNetworkReply *reply);

// A tighter cap for one address that views load through the shared image manager (an
// avatar); thread-safe, since QML loads images on its own thread.
void limitAddress(const QUrl &url, qint64 maxBytes);
qint64 limitFor(const QUrl &url);

} // namespace DownloadCap
