/*
 * Builds, on first call, a table giving the one UTF-16 unit QStringDecoder makes of each two-byte
 * GB18030 pair. It does this by decoding every lead and trail pair once, and every later call
 * returns that same table.
 */
#include "document/Gb18030Pairs.h"

#include <QStringDecoder>
#include <memory>

namespace lirabo {

const Gb18030PairTable& Gb18030Pairs() {
    static const std::unique_ptr<const Gb18030PairTable> table = [] {
        auto t = std::make_unique<Gb18030PairTable>();
        t->fill(0);
        // Stateless: each pair is decoded on its own, with nothing carried over from the pair
        // before.
        QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const QString s = decoder.decode(QByteArrayView(pair, 2));
                // A pair that does not decode to exactly one unit is left at 0.
                const char16_t c = s.size() == 1 ? s.front().unicode() : u'\0';
                // A replacement or a lone surrogate: how many bytes it stands
                // for is the library's call.
                if (c != u'\uFFFD' && !QChar::isSurrogate(c))
                    (*t)[static_cast<std::size_t>(lead << 8 | trail)] = c;
            }
        }
        return t;
    }();
    return *table;
}

} // namespace lirabo
