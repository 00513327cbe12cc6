// PLACEHOLDER until the real one lands: one block, decoded whole.
#include "document/ByteSource.h"
#include "document/TextBlockIndex.h"
#include "document/DocumentFile.h"
#include "document/GbkDecoder.h"
#include <QStringDecoder>

namespace lirabo {
namespace {
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(QByteArray b) : b_(std::move(b)) {}
    qint64 Size() const override { return b_.size(); }
    bool Read(qint64 offset, qint64 length, char* out) const override {
        if (offset < 0 || offset + length > b_.size()) return false;
        std::memcpy(out, b_.constData() + offset, static_cast<size_t>(length));
        return true;
    }
    bool Changed() const override { return false; }
    QByteArray b_;
};
}
std::shared_ptr<const ByteSource> ByteSource::OpenFile(const std::string& path) {
    return std::make_shared<MemorySource>(ReadDocumentFile(path));
}
std::shared_ptr<const ByteSource> ByteSource::FromBytes(QByteArray bytes) {
    return std::make_shared<MemorySource>(std::move(bytes));
}
QString DecodeTextBlock(QByteArrayView bytes, const QString& encoding, bool) {
    if (encoding == QLatin1StringView("GB18030")) return DecodeGb18030(bytes);
    QStringDecoder d(encoding.toLatin1().constData());
    if (!d.isValid()) d = QStringDecoder(QStringDecoder::Utf8);
    QString s = d.decode(bytes);
    s += FinishDecoding(d);
    return s;
}
bool IndexTextBlocks(const ByteSource& source, qint64 begin, const QString& encoding,
                     std::vector<TextBlock>& out, const std::atomic<bool>*) {
    QByteArray b(source.Size() - begin, Qt::Uninitialized);
    if (!source.Read(begin, b.size(), b.data())) return false;
    const QString s = DecodeTextBlock(b, encoding, true);
    out = {{begin, b.size(), s.size(), s.count(u'\n')}};
    return true;
}
}
#include "document/EncodingDetector.h"
namespace lirabo {
DetectedEncoding DetectEncoding(const ByteSource& source) {
    QByteArray b(source.Size(), Qt::Uninitialized);
    source.Read(0, b.size(), b.data());
    return DetectEncoding(QByteArrayView(b));
}
}
