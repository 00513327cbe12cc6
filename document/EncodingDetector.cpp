#include "document/EncodingDetector.h"

#include "base/Utf8.h"

#include <QStringDecoder>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <uchardet.h>

namespace lirabo {
namespace {

constexpr qsizetype kSampleSize = qsizetype{64} * 1024;

// Whether bytes are valid UTF-8; a sequence cut off by the end of a sample is allowed.
// `sawNonAscii` tells whether any multi-byte sequence occurred.
bool IsUtf8(QByteArrayView bytes, bool& sawNonAscii) {
    const std::string_view text(bytes.data(), static_cast<std::size_t>(bytes.size()));
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence s = Utf8SequenceAt(text, i);
        if (s.length == 0) {
            sawNonAscii = true;
            return s.cutOff;
        }
        sawNonAscii = sawNonAscii || s.length > 1;
        i += s.length;
    }
    return true;
}

// Up to three samples: the start, the middle and the end, each starting on a line
// boundary where one is near, so that no sample begins inside a character.
std::array<QByteArrayView, 3> Samples(QByteArrayView bytes) {
    if (bytes.size() <= 3 * kSampleSize)
        return {bytes, {}, {}};
    auto at = [&](qsizetype from) {
        const qsizetype nl = bytes.indexOf('\n', from);
        const qsizetype start = nl >= 0 && nl < from + 4096 ? nl + 1 : from;
        return bytes.sliced(start, std::min(kSampleSize, bytes.size() - start));
    };
    return {bytes.first(kSampleSize), at(bytes.size() / 2), at(bytes.size() - kSampleSize)};
}

// A sample around the first non-ASCII byte, for documents that start with long ASCII.
QByteArrayView NonAsciiSample(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (p[i] >= 0x80) {
            const qsizetype nl = bytes.lastIndexOf('\n', i);
            const qsizetype start = nl >= 0 ? nl + 1 : i;
            return bytes.sliced(start, std::min(kSampleSize, bytes.size() - start));
        }
    }
    return {};
}

QString QtNameFor(const char* charset) {
    const QByteArray name = QByteArray(charset).toUpper();
    if (name.isEmpty() || name == "ASCII" || name == "UTF-8")
        return QStringLiteral("UTF-8");
    if (name == "GB2312" || name == "GBK" || name == "GB18030" || name == "HZ-GB-2312" ||
        name == "ISO-2022-CN")
        return QStringLiteral("GB18030");
    const QString candidate = QString::fromLatin1(charset);
    QStringDecoder probe(charset);
    return probe.isValid() ? candidate : QString();
}

QString Guess(const std::array<QByteArrayView, 3>& samples) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(
        uchardet_new(), &uchardet_delete);
    for (QByteArrayView s : samples) {
        if (!s.isEmpty())
            uchardet_handle_data(detector.get(), s.data(), static_cast<size_t>(s.size()));
    }
    uchardet_data_end(detector.get());
    return QtNameFor(uchardet_get_charset(detector.get()));
}

} // namespace

DetectedEncoding DetectEncoding(QByteArrayView bytes) {
    struct Bom {
        const char* mark;
        qsizetype size;
        const char* name;
    };
    // UTF-32 LE before UTF-16 LE: its mark begins with the UTF-16 LE mark.
    static constexpr Bom boms[] = {
        {"\xEF\xBB\xBF", 3, "UTF-8"},        {"\xFF\xFE\x00\x00", 4, "UTF-32LE"},
        {"\x00\x00\xFE\xFF", 4, "UTF-32BE"}, {"\xFF\xFE", 2, "UTF-16LE"},
        {"\xFE\xFF", 2, "UTF-16BE"},
    };
    for (const Bom& b : boms) {
        if (bytes.size() >= b.size &&
            std::memcmp(bytes.data(), b.mark, static_cast<size_t>(b.size)) == 0)
            return {QString::fromLatin1(b.name), b.size};
    }

    std::array<QByteArrayView, 3> samples = Samples(bytes);
    bool sawNonAscii = false;
    bool utf8 = true;
    for (QByteArrayView s : samples)
        utf8 = utf8 && IsUtf8(s, sawNonAscii);
    if (utf8 && !sawNonAscii) {
        // Plain ASCII so far: look at the first non-ASCII stretch, if there is one.
        const QByteArrayView s = NonAsciiSample(bytes);
        if (s.isEmpty())
            return {QStringLiteral("UTF-8"), 0};
        samples = {s, {}, {}};
        utf8 = IsUtf8(s, sawNonAscii);
    }
    if (utf8)
        return {QStringLiteral("UTF-8"), 0};
    const QString guessed = Guess(samples);
    return {guessed.isEmpty() ? QStringLiteral("UTF-8") : guessed, 0};
}

} // namespace lirabo
