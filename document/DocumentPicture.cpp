/*
 * Keeps each picture's shown size from the start and decodes its pixels only on demand, into one
 * least-recently-used cache that all pictures share, bounded by a pixel total. Image returns a
 * picture given decoded as it is; otherwise it looks in the cache after the first draw and decodes
 * again on a miss. A picture with no bytes, or that fails to decode, yields a grey frame of its
 * shown size. The destructor removes a drawn picture's entry, keyed by its address.
 */
#include "document/DocumentPicture.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <list>
#include <unordered_map>
#include <utility>

namespace lirabo {

namespace {

constexpr int kAllocationLimitMb = 256;
// Decoded pixels kept, over all documents (4 bytes each): several screens of
// the largest pictures shown.
constexpr qint64 kCachedPixels = qint64{16} << 20;

qint64 Pixels(const QImage& image) {
    return qint64{image.width()} * image.height();
}

// What stands for a picture that is not decoded: an empty frame of `shown`.
QImage EmptyFrame(QSize shown) {
    QImage frame(shown, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setPen(QColor(128, 128, 128));
    // Width - 1 and height - 1 keep the one-pixel border inside the frame.
    painter.drawRect(0, 0, shown.width() - 1, shown.height() - 1);
    return frame;
}

// The pictures decoded latest, the most recent first.
class DecodedPictures {
public:
    [[nodiscard]] bool Holds(const DocumentPicture* picture) const {
        return index_.contains(picture);
    }
    const QImage* Find(const DocumentPicture* picture) {
        const auto it = index_.find(picture);
        if (it == index_.end())
            return nullptr;
        // splice moves the entry to the front and leaves the iterator held in index_ valid.
        entries_.splice(entries_.begin(), entries_, it->second);
        return &it->second->second;
    }
    void Keep(const DocumentPicture* picture, QImage image) {
        // Forgetting first keeps pixels_ from counting a picture twice.
        Forget(picture);
        pixels_ += Pixels(image);
        entries_.emplace_front(picture, std::move(image));
        index_[picture] = entries_.begin();
        // The newest entry is never evicted: a 5000 by 4000 picture, 20M pixels, stays alone over
        // the limit.
        while (pixels_ > kCachedPixels && entries_.size() > 1) {
            pixels_ -= Pixels(entries_.back().second);
            index_.erase(entries_.back().first);
            entries_.pop_back();
        }
    }
    void Forget(const DocumentPicture* picture) {
        const auto it = index_.find(picture);
        if (it == index_.end())
            return;
        pixels_ -= Pixels(it->second->second);
        entries_.erase(it->second);
        index_.erase(it);
    }

private:
    using Entries = std::list<std::pair<const DocumentPicture*, QImage>>;
    Entries entries_;
    std::unordered_map<const DocumentPicture*, Entries::iterator> index_;
    qint64 pixels_ = 0;
};

// Never destroyed, so that pictures still alive at exit can forget their pixels.
DecodedPictures& Cache() {
    static auto* cache = new DecodedPictures;
    return *cache;
}

} // namespace

DocumentPicture::DocumentPicture(QImage image) : image_(std::move(image)) {}

DocumentPicture::DocumentPicture(QByteArray encoded, QByteArray format, QSize own, QSize shown)
    : encoded_(std::move(encoded)), format_(std::move(format)), own_(own), shown_(shown) {}

DocumentPicture::DocumentPicture(QSize shown) : own_(shown), shown_(shown) {}

DocumentPicture::~DocumentPicture() {
    // Only a drawn picture can have an entry, so the others skip the cache.
    if (drawn_)
        Cache().Forget(this);
}

QSizeF DocumentPicture::Size() const {
    return image_.isNull() ? QSizeF(shown_) : image_.deviceIndependentSize();
}

bool DocumentPicture::IsDecoded() const {
    return !image_.isNull() || (drawn_ && Cache().Holds(this));
}

QImage DocumentPicture::Image() const {
    if (!image_.isNull())
        return image_;
    // A first draw has nothing cached yet and skips the lookup; later draws decode again only
    // after eviction.
    if (!drawn_) {
        drawn_ = true;
    } else if (const QImage* cached = Cache().Find(this)) {
        return *cached;
    }
    QImage image = Decode();
    Cache().Keep(this, image);
    return image;
}

QImage DocumentPicture::Decode() const {
    if (encoded_.isEmpty())
        return EmptyFrame(shown_);
    // fromRawData wraps encoded_ without copying it.
    QByteArray data = QByteArray::fromRawData(encoded_.constData(), encoded_.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format_);
    reader.setAllocationLimit(kAllocationLimitMb);
    // A header whose size is not `own` gives the frame without decoding.
    if (reader.size() != own_)
        return EmptyFrame(shown_);
    if (shown_ != own_)
        reader.setScaledSize(shown_);
    QImage image = reader.read();
    if (image.isNull())
        return EmptyFrame(shown_);
    // A reader that ignores the scaled size still ends at exactly `shown`, stretched without
    // keeping the aspect ratio.
    if (image.size() != shown_)
        image = image.scaled(shown_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace lirabo
