#include "document/PlainTextDecoder.h"

#include "base/Exceptions.h"
#include "document/EncodedText.h"
#include "document/EncodingDetector.h"
#include "document/TextBlockIndex.h"
#include "document/TextIndexCache.h"

#include <string>

namespace lirabo {
namespace {

EDocumentTooLarge TooLarge(qint64 maxUnits) {
    return EDocumentTooLarge("The document holds more than the " + std::to_string(maxUnits) +
                             " characters a reading position can reach");
}

// The text of `source` from its kept index, or counted when there is none.
void Load(std::shared_ptr<const ByteSource> source, std::optional<StoredTextIndex> stored,
          TextDocument& out, qint64 maxUnits) {
    const bool counted = !stored;
    if (counted) {
        const DetectedEncoding enc = DetectEncoding(*source);
        stored.emplace();
        stored->encoding = enc.name;
        // No text holds more UTF-16 units than its body has bytes, nor fewer
        // than the share its encoding fixes (when it fixes one): a body whose
        // size alone passes the limit is refused before any of it is read; one
        // within the limit is counted on every core; one in between on this
        // thread, which stops once the count passes the limit.
        const qint64 body = source->Size() - enc.bomSize;
        if (LeastUnits(enc.name, body) > maxUnits)
            throw TooLarge(maxUnits);
        const bool indexed =
            body <= maxUnits
                ? IndexTextBlocksInParallel(*source, enc.bomSize, enc.name, stored->blocks, nullptr,
                                            kTextBlockBytes, kPassJobBytes, {}, &stored->headings)
                : IndexTextBlocks(*source, enc.bomSize, enc.name, stored->blocks, maxUnits,
                                  kTextBlockBytes, &stored->headings);
        if (!indexed)
            throw EOutOfResources();
        stored->headings = ChooseHeadings(std::move(stored->headings));
    }
    const QString encoding = stored->encoding;
    std::vector<TextBlock>& blocks = stored->blocks;
    qint64 units = 0;
    for (const TextBlock& b : blocks)
        units += b.units;
    if (units > maxUnits)
        throw TooLarge(maxUnits);
    if (counted && source->Size() >= kTextIndexWorthBytes)
        SaveTextIndex(*source, *stored);
    out.text =
        TextPieces(std::make_shared<EncodedText>(std::move(source), encoding, std::move(blocks)));
    out.headings = stored->headings.empty()
                       ? nullptr
                       : std::make_shared<const Headings>(std::move(stored->headings));
    out.styles = ParagraphStyles();
    out.format = QStringLiteral("plain");
    out.encoding = encoding;
}

} // namespace

void LoadPlainText(std::shared_ptr<const ByteSource> source, TextDocument& out, qint64 maxUnits) {
    // A large document read before has its index kept: no pass over it again.
    std::optional<StoredTextIndex> stored = LoadTextIndex(*source);
    Load(std::move(source), std::move(stored), out, maxUnits);
}

void LoadPlainText(std::shared_ptr<const ByteSource> source, StoredTextIndex kept,
                   TextDocument& out, qint64 maxUnits) {
    Load(std::move(source), std::move(kept), out, maxUnits);
}

std::optional<TextDocument> GrownPlainText(const TextDocument& shown, qint64 maxUnits) {
    const std::shared_ptr<const EncodedText>& source = shown.text.Source();
    if (source == nullptr || shown.IsRich())
        return std::nullopt;
    std::shared_ptr<const EncodedText> grown = source->Grown(maxUnits);
    if (grown == nullptr)
        return std::nullopt;
    TextDocument out;
    out.text = TextPieces(std::move(grown));
    out.headings = shown.headings; // what was added is not looked through
    out.format = shown.format;
    out.encoding = shown.encoding;
    return out;
}

void DecodePlainText(QByteArrayView bytes, TextDocument& out) {
    LoadPlainText(ByteSource::FromBytes(bytes.toByteArray()), out);
}

} // namespace lirabo
