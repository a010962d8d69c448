// The skin the order server may give the window: a style sheet in which an
// image is written as "@IMG@name@", and the images, fetched into a cache
// folder. Everything here is text; the window does the requests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace skin {

// The folder the skin's images are kept in: one of the program's own inside
// its cache folder ("skin"), never a folder other programs write to (the
// shared browser cache on Windows) nor the one the single-instance lock may
// fall back to, so no image can take the name of a file kept there. Empty
// when the system names no cache folder.
QString imageFolder();

// Addresses at the order server's base address ("https://host[:port]"). An
// image's name is percent-encoded as one segment of the path.
QString styleSheetUrl(const QString &base, const QString &server);
QString imageUrl(const QString &base, const QString &name);

// A reply body as style sheet text: 8-bit, up to the first zero byte.
QString styleSheetText(const QByteArray &body);

// text with only what changes the look, read as the framework's style sheet
// parser reads it: hex escapes are replaced first (they may spell braces,
// quotes or names), a string ends at its quote or at a line end, carriage
// return or form feed, a comment runs to "*/". Every declaration that sets a
// property of a widget ("qproperty-text: ...", which could rewrite what the
// window says) is dropped, except an icon given as one image token and a
// size given in numbers (never a pixmap: it takes a label's words away); so is every declaration with a url() (the
// images come as tokens, from the server, never from a local path), with an
// image token whose name may not be cached, and every declaration or rule
// whose reading could differ between this filter and the framework (an
// escape left over, a string without its end, a character or construct
// outside the plain forms). What is kept is only plain rules with their
// declarations, every block closed, no comments, so that the framework's
// reading of the result is this filter's. dropped sees each dropped
// declaration, trimmed, for the log (a dropped rule as its selector and
// "{...}").
QString lookOnly(const QString &text, const std::function<void(const QString &)> &dropped = {});

// text as lookOnly leaves it, also without every declaration that names an
// image for which refused says true.
QString withoutImages(const QString &text, const std::function<bool(const QString &name)> &refused,
                      const std::function<void(const QString &)> &dropped = {});

// text as lookOnly leaves it, also without every declaration that sets a
// size: max-width, max-height, width, height and the size properties
// ("qproperty-maximumSize", "qproperty-maximumSectionSize", ...), the ones
// that can make a widget smaller than it needs.
QString withoutSizes(const QString &text, const std::function<void(const QString &)> &dropped = {});
// text as withoutSizes leaves it, with the size declarations back whose
// number (from 0, in the order of the text) keep says true for.
QString withSizes(const QString &text, const std::function<bool(int)> &keep,
                     const std::function<void(const QString &)> &dropped = {});

// The images text names, each once, in the order of first appearance.
// found sees the name of every token, duplicates included, as the scan meets it.
QStringList imageNames(const QString &text, const std::function<void(const QString &)> &found = {});

// Whether name may become a file in the cache folder. It is refused when it
// has "/", "\", ":" or "..", and unless it already is its own safe file name
// (safeFileName), which keeps out "", ".", device names and what Windows
// forbids. A refused name is never requested.
bool isCacheableName(const QString &name);

// Takes names off the front of names up to and including the first one that
// may be cached, and gives that one; empty when none is left.
QString takeNextImage(QStringList &names);

// text with every token of a name that may be cached replaced by
// url("<cacheFolder>/<name>"), the folder with forward slashes. A token of a
// refused name stays as it is and never becomes a url (lookOnly drops the
// declaration that holds one).
QString rewriteImages(const QString &text, const QString &cacheFolder);

} // namespace skin
