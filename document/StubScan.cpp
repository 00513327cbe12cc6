// PLACEHOLDER until the real one lands.
#include "document/ByteSource.h"
#include "document/EncodingDetector.h"
namespace lirabo {
DetectedEncoding DetectEncoding(const ByteSource& source) {
    QByteArray b(source.Size(), Qt::Uninitialized);
    (void)source.Read(0, b.size(), b.data());
    return DetectEncoding(QByteArrayView(b));
}
}
