#include "DocumentLoader.h"

#include "DocumentFile.h"
#include "PlainTextDecoder.h"
#include "RtfDocumentBuilder.h"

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
