#include "document/PlainTextDecoder.h"

#include "base/Exceptions.h"
#include "document/EncodedText.h"
#include "document/EncodingDetector.h"
#include "document/TextBlockIndex.h"
#include "document/TextIndexCache.h"

#include <string>

namespace lirabo {

void LoadPlainText(std::shared_ptr<const ByteSource> source, TextDocument& out, qint64 maxUnits) {
    // A large document read before has its index kept: no pass over it again.
    std::optional<StoredTextIndex> stored = LoadTextIndex(source->StampAtOpen());
    if (!stored) {
        const DetectedEncoding enc = DetectEncoding(*source);
        stored.emplace();
        stored->encoding = enc.name;
        if (!IndexTextBlocksInParallel(*source, enc.bomSize, enc.name, stored->blocks))
            throw EOutOfResources();
        if (source->Size() >= kTextIndexWorthBytes)
            SaveTextIndex(source->StampAtOpen(), *stored);
    }
    const QString encoding = stored->encoding;
    std::vector<TextBlock>& blocks = stored->blocks;
    qint64 units = 0;
    for (const TextBlock& b : blocks)
        units += b.units;
    if (units > maxUnits)
        throw EDocumentTooLarge("The document holds " + std::to_string(units) +
                                " characters, more than the " + std::to_string(maxUnits) +
                                " a reading position can reach");
    out.text =
        TextPieces(std::make_shared<EncodedText>(std::move(source), encoding, std::move(blocks)));
    out.styles = ParagraphStyles();
    out.format = QStringLiteral("plain");
    out.encoding = encoding;
}

void DecodePlainText(QByteArrayView bytes, TextDocument& out) {
    LoadPlainText(ByteSource::FromBytes(bytes.toByteArray()), out);
}

} // namespace lirabo
