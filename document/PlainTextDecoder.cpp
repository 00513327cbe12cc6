#include "document/PlainTextDecoder.h"

#include "document/EncodingDetector.h"
#include "document/GbkDecoder.h"

#include <QStringDecoder>

namespace lirabo {
namespace {

// Qt's UTF-16 and UTF-32 decoders hold back a code unit cut off by the end of
// the input; a document that ends that way shows U+FFFD there.
bool EndsInsideCodeUnit(const QString& encoding, QByteArrayView body) {
    if (encoding.startsWith(QLatin1StringView("UTF-16")))
        return body.size() % 2 != 0;
    if (encoding.startsWith(QLatin1StringView("UTF-32")))
        return body.size() % 4 != 0;
    return false;
}

bool IsWide(const QString& encoding) {
    return encoding.startsWith(QLatin1StringView("UTF-16")) ||
           encoding.startsWith(QLatin1StringView("UTF-32"));
}

} // namespace

void DecodePlainText(QByteArrayView bytes, TextDocument& out) {
    const DetectedEncoding enc = DetectEncoding(bytes);
    const QByteArrayView body = bytes.sliced(enc.bomSize);
    if (enc.name == QLatin1StringView("GB18030")) {
        out.text = DecodeGb18030(body); // same text as QStringDecoder's, in half the time
    } else {
        QStringDecoder decoder(enc.name.toLatin1().constData());
        if (!decoder.isValid())
            decoder = QStringDecoder(QStringDecoder::Utf8);
        out.text = DecodeLarge(decoder, body);
        // Nothing silently lost at the end: a character cut off there shows as U+FFFD.
        if (IsWide(enc.name)) {
            if (EndsInsideCodeUnit(enc.name, body))
                out.text += QChar::ReplacementCharacter;
        } else {
            out.text += FinishDecoding(decoder);
        }
    }
    out.IndexParagraphs();
    out.styles.clear();
    out.format = QStringLiteral("plain");
    out.encoding = enc.name;
}

} // namespace lirabo
