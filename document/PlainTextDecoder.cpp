#include "document/PlainTextDecoder.h"

#include "base/Utf8.h"
#include "document/EncodingDetector.h"
#include "document/GbkDecoder.h"

#include <QStringDecoder>

namespace lirabo {
namespace {

// Qt's Unicode decoders hold back the bytes of a character cut off by the end of
// the input, waiting for more that never come. A document that ends that way
// shows U+FFFD there instead of silently losing its last bytes.
bool EndsInsideCharacter(const QString& encoding, QByteArrayView body) {
    if (encoding.startsWith(QLatin1StringView("UTF-16")))
        return body.size() % 2 != 0;
    if (encoding.startsWith(QLatin1StringView("UTF-32")))
        return body.size() % 4 != 0;
    if (encoding != QLatin1StringView("UTF-8"))
        return false;
    // Look back at most three bytes for the lead byte of the last sequence.
    const qsizetype n = body.size();
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(body[n - back]);
        if (IsUtf8Continuation(c))
            continue;
        return Utf8SequenceLength(c) > static_cast<std::size_t>(back);
    }
    return false;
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
        if (EndsInsideCharacter(enc.name, body))
            out.text += QChar::ReplacementCharacter;
    }
    out.IndexParagraphs();
    out.styles.clear();
    out.format = QStringLiteral("plain");
    out.encoding = enc.name;
}

} // namespace lirabo
