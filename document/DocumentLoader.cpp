#include "document/DocumentLoader.h"

#include "document/DocumentFile.h"
#include "document/PlainTextDecoder.h"
#include "document/RtfDocumentBuilder.h"

namespace lirabo {

TextDocument LoadDocument(QByteArrayView bytes) {
    TextDocument doc;
    if (!BuildRtfDocument(bytes, doc))
        DecodePlainText(bytes, doc);
    return doc;
}

TextDocument LoadDocumentFile(const std::string& path) {
    return LoadDocument(ReadDocumentFile(path));
}

} // namespace lirabo
