#pragma once
// Plain text into the reading view's document: detect the encoding from
// samples, decode the bytes once straight into the document's text, index the
// paragraphs once. Never fails: bytes that do not decode show as U+FFFD.

#include "document/TextDocument.h"

#include <QByteArrayView>

namespace lirabo {

void DecodePlainText(QByteArrayView bytes, TextDocument& out);

} // namespace lirabo
