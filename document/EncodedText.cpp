#include "document/EncodedText.h"

#include <QByteArray>

namespace lirabo {

EncodedText::EncodedText(std::shared_ptr<const ByteSource> source, QString encoding,
                         std::vector<TextBlock> blocks)
    : source_(std::move(source)), encoding_(std::move(encoding)), blocks_(std::move(blocks)) {}

std::shared_ptr<const EncodedText::Decoded> EncodedText::Decode(std::size_t b) const {
    const std::lock_guard lock(cacheLock_);
    if (auto it = cache_.find(b); it != cache_.end()) {
        recent_.splice(recent_.begin(), recent_, it->second.at);
        return it->second.decoded;
    }
    std::shared_ptr<const Decoded> decoded = Load(b);
    recent_.push_front(b);
    cache_.emplace(b, Entry{decoded, recent_.begin()});
    cachedUnits_ += decoded->text.size();
    while (cache_.size() > 2 && cachedUnits_ > kCacheUnits) {
        const std::size_t old = recent_.back();
        recent_.pop_back();
        auto it = cache_.find(old);
        cachedUnits_ -= it->second.decoded->text.size();
        cache_.erase(it);
    }
    return decoded;
}

std::shared_ptr<const EncodedText> EncodedText::Grown(qint64 maxUnits) const {
    std::shared_ptr<const ByteSource> grown = source_->Grown();
    std::vector<TextBlock> blocks = blocks_;
    // Grown past what its size alone allows (a sparse file made huge): not counted at all.
    if (grown == nullptr || blocks.empty() ||
        LeastUnits(encoding_, grown->Size() - blocks.front().byteStart) > maxUnits ||
        !ExtendTextBlocks(*grown, encoding_, blocks, maxUnits))
        return nullptr;
    qint64 units = 0;
    for (const TextBlock& b : blocks)
        units += b.units;
    if (units > maxUnits)
        return nullptr;
    return std::make_shared<EncodedText>(std::move(grown), encoding_, std::move(blocks));
}

std::shared_ptr<const EncodedText::Decoded> EncodedText::Load(std::size_t b) const {
    const TextBlock& block = blocks_[b];
    auto decoded = std::make_shared<Decoded>();
    QByteArray bytes(static_cast<qsizetype>(block.byteLength), Qt::Uninitialized);
    bool ok = source_->Read(block.byteStart, block.byteLength, bytes.data());
    if (ok) {
        // The file's last block, not this text's: the first blocks of a document
        // still being counted are a text of their own (PlainTextPass.h).
        const bool isLast = block.byteStart + block.byteLength == source_->Size();
        decoded->text = DecodeTextBlock(bytes, encoding_, isLast);
        ok = decoded->text.size() == block.units;
    }
    if (ok) {
        const QStringView view(decoded->text);
        for (qsizetype nl = view.indexOf(u'\n'); nl >= 0; nl = view.indexOf(u'\n', nl + 1))
            decoded->newlines.push_back(static_cast<qint32>(nl));
        ok = static_cast<qint64>(decoded->newlines.size()) == block.newlines;
    }
    if (!ok) {
        // Not the bytes the index was made from: show that the text is missing, in the
        // block's shape, rather than a mix of old and new text.
        failed_ = true;
        decoded->text = QString(static_cast<qsizetype>(block.units), QChar::ReplacementCharacter);
        decoded->newlines.clear();
        for (qint64 i = 0; i < block.newlines; ++i) {
            const auto at = static_cast<qsizetype>(block.units - block.newlines + i);
            decoded->text[at] = u'\n';
            decoded->newlines.push_back(static_cast<qint32>(at));
        }
    }
    return decoded;
}

} // namespace lirabo
