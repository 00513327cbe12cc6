#pragma once
// A picture of a rich document. Its size as shown is known from the start;
// its pixels are decoded when it is first drawn and kept in a cache that all
// pictures share, bounded by pixels. So a document of many pictures opens at
// its place without decoding any it does not show, and holds decoded only the
// latest ones drawn; the others cost their encoded bytes.
//
// Pictures are drawn on the thread that shows the documents, and the cache
// belongs to it. A picture reaches the cache only once drawn, so one made and
// dropped by a read on another thread never touches it.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

namespace lirabo {

class DocumentPicture {
public:
    // A picture already decoded, kept as it is.
    explicit DocumentPicture(QImage image);
    // PNG or JPEG bytes (`format` "png" or "jpeg") whose header declares `own`,
    // shown at `shown`.
    DocumentPicture(QByteArray encoded, QByteArray format, QSize own, QSize shown);
    // A picture that is not decoded at all (over the budget): an empty frame
    // of `shown`, drawn, and kept, as decoded pictures are.
    explicit DocumentPicture(QSize shown);
    ~DocumentPicture();
    DocumentPicture(const DocumentPicture&) = delete;
    DocumentPicture& operator=(const DocumentPicture&) = delete;

    // The size it is shown at, in device-independent pixels.
    [[nodiscard]] QSizeF Size() const;
    // Its pixels at that size; an empty frame when the bytes do not decode.
    [[nodiscard]] QImage Image() const;
    // True while its pixels are at hand, without decoding again.
    [[nodiscard]] bool IsDecoded() const;

private:
    [[nodiscard]] QImage Decode() const;

    QImage image_;       // a picture given decoded
    QByteArray encoded_; // empty for a frame
    QByteArray format_;
    QSize own_;
    QSize shown_;
    mutable bool drawn_ = false; // kept in the cache at some time
};

} // namespace lirabo
