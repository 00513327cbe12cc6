#include "document/PlainTextDecoder.h"

#include "base/Exceptions.h"
#include "document/EncodedText.h"
#include "document/EncodingDetector.h"
#include "document/TextBlockIndex.h"

#include <string>

namespace lirabo {

void LoadPlainText(std::shared_ptr<const ByteSource> source, TextDocument& out, qint64 maxUnits) {
    const DetectedEncoding enc = DetectEncoding(*source);
    std::vector<TextBlock> blocks;
    if (!IndexTextBlocks(*source, enc.bomSize, enc.name, blocks))
        throw EOutOfResources();
    qint64 units = 0;
    for (const TextBlock& b : blocks)
        units += b.units;
    if (units > maxUnits)
        throw EDocumentTooLarge("The document holds " + std::to_string(units) +
                                " characters, more than the " + std::to_string(maxUnits) +
                                " a reading position can reach");
    out.text =
        TextPieces(std::make_shared<EncodedText>(std::move(source), enc.name, std::move(blocks)));
    out.styles.clear();
    out.format = QStringLiteral("plain");
    out.encoding = enc.name;
}

void DecodePlainText(QByteArrayView bytes, TextDocument& out) {
    LoadPlainText(ByteSource::FromBytes(bytes.toByteArray()), out);
}

} // namespace lirabo
