#pragma once
// Plain text into the reading view's document: detect the encoding from
// samples, cut the bytes into blocks and count what each decodes to, in one
// fast pass; the blocks themselves are decoded only when they come on screen.
// Bytes that do not decode show as U+FFFD.

#include "document/ByteSource.h"
#include "document/TextDocument.h"
#include "document/TextIndexCache.h"

#include <QByteArrayView>
#include <memory>
#include <optional>

namespace lirabo {

// The most UTF-16 code units a document may have: a reading position is a 32-bit number.
inline constexpr qint64 kMaxDocumentUnits = 2147483647;

// The plain text of `source`. Throws EDocumentTooLarge past kMaxDocumentUnits (found
// without counting the rest of the file), and
// EOutOfResources when the source cannot be read through (the file changed meanwhile).
// (`maxUnits` is for tests.)
void LoadPlainText(std::shared_ptr<const ByteSource> source, TextDocument& out,
                   qint64 maxUnits = kMaxDocumentUnits);
// The same from `kept`, the index LoadTextIndex gave for `source` just before.
void LoadPlainText(std::shared_ptr<const ByteSource> source, StoredTextIndex kept,
                   TextDocument& out, qint64 maxUnits = kMaxDocumentUnits);

// `shown`, plain text loaded from a file and not edited since, for its file as it
// is now, when the file only grew (a log written on): read on from where it was,
// its new end counted. Nothing when the file did not only grow, or the text would
// pass `maxUnits`.
std::optional<TextDocument> GrownPlainText(const TextDocument& shown,
                                           qint64 maxUnits = kMaxDocumentUnits);

// The same for bytes in memory.
void DecodePlainText(QByteArrayView bytes, TextDocument& out);

} // namespace lirabo
