#include "PlainTextDecoder.h"

#include "EncodingDetector.h"
#include "GbkDecoder.h"

#include <QStringDecoder>

namespace lirabo {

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
    }
    out.indexParagraphs();
    out.styles.clear();
    out.format = QStringLiteral("plain");
    out.encoding = enc.name;
}

} // namespace lirabo
