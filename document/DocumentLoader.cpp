#include "document/DocumentLoader.h"

#include "base/Exceptions.h"
#include "document/ByteSource.h"
#include "document/DocumentFile.h"
#include "document/LargeBuffer.h"
#include "document/PlainTextDecoder.h"
#include "document/RtfDocumentBuilder.h"
#include "rtf/RtfReader.h"

#include <QByteArray>
#include <string>
#include <string_view>

namespace lirabo {
namespace {

// Whether the file begins as RTF: its first bytes past any blanks.
bool BeginsAsRtf(const ByteSource& source) {
    constexpr qint64 kChunk = 4096;
    QByteArray chunk(kChunk + 8, Qt::Uninitialized);
    for (qint64 at = 0; at < source.Size(); at += kChunk) {
        const qint64 n = std::min<qint64>(chunk.size(), source.Size() - at);
        if (!source.Read(at, n, chunk.data()))
            return false;
        const std::string_view bytes(chunk.constData(), static_cast<std::size_t>(n));
        const std::size_t text = bytes.find_first_not_of(" \t\r\n");
        // The chunks overlap by a few bytes, so that the mark is never cut in two.
        if (text != std::string_view::npos && (text < kChunk || at + n == source.Size()))
            return rtf::LooksLikeRtf(bytes.substr(text));
    }
    return false;
}

} // namespace

TextDocument LoadDocument(QByteArrayView bytes) {
    TextDocument doc;
    if (!BuildRtfDocument(bytes, doc))
        DecodePlainText(bytes, doc);
    return doc;
}

TextDocument LoadDocumentFile(const std::string& path) {
    std::shared_ptr<const ByteSource> source = ByteSource::OpenFile(path);
    TextDocument doc;
    if (BeginsAsRtf(*source)) {
        // RTF is read whole: what a paragraph looks like depends on everything before it.
        if (source->Size() > kMaxRtfBytes)
            throw EDocumentTooLarge(RtfTooLargeMessage());
        QByteArray bytes(static_cast<qsizetype>(source->Size()), Qt::Uninitialized);
        if (bytes.size() >= kLargeBufferBytes) {
            AdviseHugePages(bytes.constData(), bytes.size());
            PopulatePages(bytes.constData(), bytes.size());
        }
        if (!source->Read(0, bytes.size(), bytes.data()))
            throw EOutOfResources();
        if (!BuildRtfDocument(bytes, doc))
            DecodePlainText(bytes, doc);
        return doc;
    }
    LoadPlainText(std::move(source), doc);
    return doc;
}

} // namespace lirabo
