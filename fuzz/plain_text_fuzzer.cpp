// Plain-text documents: encoding detection and decoding take any bytes without
// falling over, and the paragraph index always matches the text. Inputs that
// begin as RTF also go through the whole loader (RTF first, then plain).
//
// Input: one byte of options (low three bits 001: repeat the rest past 192 KB so that the
// detector samples the start, middle and end), then the document's bytes.

#include "document/DocumentLoader.h"
#include "document/EncodingDetector.h"
#include "document/PlainTextDecoder.h"
#include "fuzz/FuzzCheck.h"

#include <QByteArray>
#include <cstdint>

using namespace lirabo;
using lirabo::fuzz::Escaped;
using lirabo::fuzz::Fail;

namespace {

void CheckIndex(const TextDocument& doc, const char* what) {
    const QString text = doc.Text();
    if (doc.ParagraphStart(0) != 0)
        Fail(what, "the first paragraph starts at 0");
    for (std::size_t i = 1; i < doc.ParagraphCount(); ++i) {
        const qsizetype start = doc.ParagraphStart(i);
        if (start <= doc.ParagraphStart(i - 1))
            Fail(what, "paragraph starts ascend");
        if (start > text.size() || text[start - 1] != u'\n')
            Fail(what, "each paragraph after the first follows a line end");
        if (doc.ParagraphAt(start) != i || doc.ParagraphAt(start - 1) != i - 1)
            Fail(what, "the paragraph of an offset is the one that holds it");
    }
    if (static_cast<qsizetype>(doc.ParagraphCount()) != text.count(u'\n') + 1)
        Fail(what, "one paragraph per line");
    for (std::size_t i = 0; i < doc.ParagraphCount(); ++i) {
        if (doc.ParagraphEnd(i) < doc.ParagraphStart(i))
            Fail(what, "a paragraph ends after it starts");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if ((data[0] & 7) == 1 && !bytes.isEmpty()) {
        const QByteArray unit = bytes;
        while (bytes.size() < 3 * 64 * 1024 + 1000)
            bytes += unit;
    }

    const DetectedEncoding enc = DetectEncoding(bytes);
    if (enc.name.isEmpty() || enc.bomSize < 0 || enc.bomSize > bytes.size())
        Fail("a usable encoding", Escaped(enc.name.toStdString()));

    TextDocument doc;
    DecodePlainText(bytes, doc);
    if (doc.format != QStringLiteral("plain") || doc.encoding != enc.name)
        Fail("decoded as plain text in the detected encoding", doc.encoding.toStdString());
    // More than a cut-off last character: that one Qt's stateful decoder holds back.
    if (bytes.size() > enc.bomSize + 4 && doc.text.IsEmpty())
        Fail("bytes give some text", Escaped(bytes.left(64).toStdString()));
    CheckIndex(doc, "plain text");

    if (bytes.startsWith("{\\rt"))
        CheckIndex(LoadDocument(bytes), "loaded document");
    return 0;
}
