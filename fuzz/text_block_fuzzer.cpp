// Plain text in blocks: for any bytes, in UTF-8, GB18030, UTF-16LE and a
// single-byte encoding, with small blocks, decoding the blocks one by one gives
// exactly the text of decoding the whole, as DecodePlainText does, each
// block's counts are those of its text, and the parallel pass gives the same
// blocks; the fast counting kernels agree with their bytewise forms. The
// bytes are also taken as a document, in the encoding detected for them.
//
// Input: one byte of options (low two bits: the encoding; the rest: the block
// size less one, 1–64 bytes), then the bytes.

#include "document/EncodingDetector.h"
#include "document/GbkDecoder.h"
#include "document/PlainTextDecoder.h"
#include "document/StringDecoding.h"
#include "document/TextBlockCount.h"
#include "document/TextBlockIndex.h"
#include "fuzz/FuzzCheck.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>
#include <cstdint>
#include <string>

using namespace lirabo;
using lirabo::fuzz::Escaped;
using lirabo::fuzz::Fail;

namespace {

// The text with every lone surrogate as U+FFFD (UCS-4 holds none).
QString WithoutLoneSurrogates(const QString& text) {
    const QList<uint> points = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

QString DecodedWhole(QByteArrayView body, const QString& encoding) {
    if (encoding == QLatin1StringView("GB18030"))
        return DecodeGb18030(body);
    // The body starts after any byte-order mark, so a U+FEFF at its start is
    // text (a zero-width no-break space), as the blocks keep it.
    QStringDecoder decoder(encoding.toLatin1().constData(),
                           QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    if (encoding.startsWith(QLatin1StringView("UTF-16")))
        return body.size() % 2 == 0 ? text : text + QChar::ReplacementCharacter;
    if (encoding.startsWith(QLatin1StringView("UTF-32")))
        return body.size() % 4 == 0 ? text : text + QChar::ReplacementCharacter;
    return text + FinishDecoding(decoder);
}

// What DecodePlainText gives for a body in `encoding`, told without detecting it.
QString WholeText(QByteArrayView body, const QString& encoding) {
    return WithoutLoneSurrogates(DecodedWhole(body, encoding));
}

void Check(const QByteArray& bytes, qint64 begin, const QString& encoding, qint64 blockBytes,
           const QString& expected) {
    const std::string what = encoding.toStdString() + ", blocks of " + std::to_string(blockBytes);
    const auto source = ByteSource::FromBytes(bytes);
    std::vector<TextBlock> blocks;
    if (!IndexTextBlocks(*source, begin, encoding, blocks, lirabo::kNoUnitLimit, blockBytes))
        Fail("bytes in memory always index", what);
    QString joined;
    qint64 at = blocks.empty() ? bytes.size() : blocks.front().byteStart;
    if (at < begin)
        Fail("the first block starts at the body", what);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const TextBlock& b = blocks[i];
        const bool last = i + 1 == blocks.size();
        // Every block but the last reaches the grid point after its start.
        const qint64 origin = blocks.front().byteStart;
        const qint64 grid = origin + ((b.byteStart - origin) / blockBytes + 1) * blockBytes;
        if (b.byteStart != at || b.byteLength <= 0 || (!last && b.byteStart + b.byteLength < grid))
            Fail("blocks follow each other, each reaching its grid point", what);
        const QString text = DecodeTextBlock(
            QByteArrayView(bytes).sliced(b.byteStart, b.byteLength), encoding, last);
        if (b.units != text.size() || b.newlines != text.count(u'\n'))
            Fail("a block's counts are its text's", what + " at " + std::to_string(b.byteStart));
        joined += text;
        at += b.byteLength;
    }
    if (at != bytes.size())
        Fail("the blocks reach the end", what);
    std::vector<TextBlock> parallel;
    if (!IndexTextBlocksInParallel(*source, begin, encoding, parallel, nullptr, blockBytes,
                                   2 * blockBytes + 1) ||
        parallel != blocks)
        Fail("the parallel pass gives the serial index", what);
    // Looking for headings changes no count, and both passes find the same ones, in order.
    std::vector<TextBlock> withHeadings;
    lirabo::Headings serialHeadings;
    lirabo::Headings parallelHeadings;
    if (!IndexTextBlocks(*source, begin, encoding, withHeadings, lirabo::kNoUnitLimit, blockBytes,
                         &serialHeadings) ||
        withHeadings != blocks ||
        !IndexTextBlocksInParallel(*source, begin, encoding, withHeadings, nullptr, blockBytes,
                                   2 * blockBytes + 1, {}, &parallelHeadings) ||
        withHeadings != blocks || parallelHeadings != serialHeadings)
        Fail("looking for headings gives the same index and headings", what);
    for (std::size_t i = 0; i < serialHeadings.size(); ++i) {
        if (serialHeadings[i].offset > joined.size() ||
            (i > 0 && serialHeadings[i].offset < serialHeadings[i - 1].offset))
            Fail("headings lie in order within the text", what);
    }
    if (joined != expected)
        Fail("the blocks give the whole text", what + ": " + Escaped(bytes.toStdString()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const QString kEncodings[] = {QStringLiteral("UTF-8"), QStringLiteral("GB18030"),
                                         QStringLiteral("UTF-16LE"),
                                         QStringLiteral("windows-1252")};
    const QString& encoding = kEncodings[data[0] & 3];
    const qint64 blockBytes = 1 + (data[0] >> 2);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    Check(bytes, 0, encoding, blockBytes, WholeText(bytes, encoding));
    // The fast counting kernels give a count exactly where the bytewise ones do, the same one,
    // with the same line feeds.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    lirabo::LineFeeds fast;
    lirabo::LineFeeds bytewise;
    const auto utf8 = CountValidUtf8(p, bytes.size(), &fast);
    if (utf8 != CountValidUtf8Bytewise(p, bytes.size(), &bytewise) || (utf8 && fast != bytewise))
        Fail("UTF-8 counted fast as a byte at a time", Escaped(bytes.toStdString()));
    fast.clear();
    bytewise.clear();
    const auto gb = CountPairedGb18030(p, bytes.size(), &fast);
    if (gb != CountPairedGb18030Bytewise(p, bytes.size(), &bytewise) || (gb && fast != bytewise))
        Fail("GB18030 counted fast as a byte at a time", Escaped(bytes.toStdString()));

    const DetectedEncoding enc = DetectEncoding(bytes);
    TextDocument doc;
    DecodePlainText(bytes, doc);
    const QString whole = WholeText(QByteArrayView(bytes).sliced(enc.bomSize), enc.name);
    if (doc.Text() != whole)
        Fail("the document is the whole body decoded at once", enc.name.toStdString());
    Check(bytes, enc.bomSize, enc.name, blockBytes, whole);
    return 0;
}
