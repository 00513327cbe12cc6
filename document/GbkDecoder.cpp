#include "document/GbkDecoder.h"

#include "base/Encodings.h"
#include "document/Gb18030Pairs.h"
#include "document/LargeBuffer.h"
#include "document/StringDecoding.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace lirabo {

QString DecodeGb18030(QByteArrayView bytes) {
    const Gb18030PairTable& pairs = Gb18030Pairs();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();

    // Never more than one UTF-16 unit per byte: ASCII is one for one, a pair gives
    // one, a four-byte sequence two, and a malformed byte at most one U+FFFD.
    QString text = LargeText(n);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype o = 0;
    TextPrefaulter prefault(text);
    QStringDecoder fallback("GB18030");

    constexpr qsizetype kBlock = 64 * 1024; // input bytes between looks at the prefaulting
    qsizetype i = 0;
    while (i < n) {
        prefault.Ahead(text, o);
        const qsizetype blockEnd = std::min(n, i + kBlock);
        while (i < blockEnd) {
            const unsigned char b = in[i];
            if (b < 0x80) {
                out[o++] = b;
                ++i;
                continue;
            }
            if (i + 1 < n) {
                if (const char16_t c = Gb18030PairAt(pairs, in + i); c != 0) {
                    out[o++] = c;
                    i += 2;
                    continue;
                }
            }
            // The library decodes from here up to and including the next byte that
            // ends any sequence, where a decoder of the whole input would stand too.
            qsizetype end = i + 1;
            while (end < n && in[end] >= kCjkStandAloneBelow)
                ++end;
            if (end < n)
                ++end;
            const QString part = fallback.decode(bytes.sliced(i, end - i));
            if (o + part.size() > text.size()) { // not expected, but never write past the end
                text.resize(o + part.size() + (n - end));
                out = reinterpret_cast<char16_t*>(text.data());
            }
            std::memcpy(out + o, part.constData(),
                        static_cast<std::size_t>(part.size()) * sizeof(char16_t));
            o += part.size();
            i = end;
        }
    }
    text.truncate(o);
    text.squeeze(); // shrinks in place: the unused tail was never touched
    text += FinishDecoding(fallback);
    return text;
}

} // namespace lirabo
