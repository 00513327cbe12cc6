#pragma once
// Loading a document the way the reader does: as RTF first, and when the bytes
// are not RTF, as plain text.

#include "document/TextDocument.h"

#include <QByteArrayView>
#include <string>

namespace lirabo {

TextDocument LoadDocument(QByteArrayView bytes);

// Loads the file: RTF read whole, plain text read as it comes on screen. Throws
// EFOpenError when it cannot be opened or is not a regular file, EDocumentTooLarge
// past a limit, EOutOfResources when it cannot be read.
TextDocument LoadDocumentFile(const std::string& path);

} // namespace lirabo
