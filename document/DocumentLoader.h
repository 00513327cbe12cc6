#pragma once
// Loading a document the way the reader does: as RTF first, and when the bytes
// are not RTF, as plain text.

#include "document/TextDocument.h"

#include <QByteArrayView>
#include <string>

namespace lirabo {

TextDocument LoadDocument(QByteArrayView bytes);

// Reads the file and loads it; throws what ReadDocumentFile throws.
TextDocument LoadDocumentFile(const std::string& path);

} // namespace lirabo
