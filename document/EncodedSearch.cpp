#include "document/EncodedSearch.h"

#include "base/Encodings.h"
#include "document/ParallelJobs.h"

#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string.h> // memmem

namespace lirabo {
namespace {

using Byte = unsigned char;

QByteArray QtNameOf(const QString& encoding) {
    const Encoding* row = FindEncoding(encoding.toLatin1().toStdString());
    return row != nullptr
               ? QByteArray(row->qtName.data(), static_cast<qsizetype>(row->qtName.size()))
               : encoding.toLatin1();
}

// Double-byte code pages in which every byte from 0x81 up leads a character of
// two bytes (the trail byte may be anything from 0x40 up).
constexpr const char* kLeadFrom81[] = {"Big5",   "CP950",       "Big5-HKSCS", "GB2312",
                                       "EUC-CN", "windows-949", "CP949",      "EUC-KR"};

// The length of the character at `p` (at most `n` bytes there).
qint64 CharacterBytes(ByteAlignment rule, const Byte* p, qint64 n) {
    if (p[0] < 0x81 || p[0] == 0xFF || n < 2)
        return 1;
    if (rule == ByteAlignment::Gb18030 && p[1] >= 0x30 && p[1] <= 0x39)
        return std::min<qint64>(4, n);
    return 2;
}

// Keeps the candidates (offsets into `bytes`, ascending, all at or after
// `start`, itself a character boundary) that start on a character boundary.
void KeepAligned(ByteAlignment rule, const Byte* bytes, qint64 start, std::vector<qint64>& at) {
    if (rule == ByteAlignment::Utf8 || rule == ByteAlignment::SingleByte)
        return;
    if (rule == ByteAlignment::CodeUnit16) {
        std::erase_if(at, [start](qint64 p) { return (p - start) % 2 != 0; });
        return;
    }
    qint64 boundary = start; // the last boundary known at or before the candidate
    std::vector<qint64> kept;
    kept.reserve(at.size());
    for (qint64 p : at) {
        // From the last byte below 0x30 before it, when that is nearer.
        for (qint64 b = p - 1; b >= boundary; --b) {
            if (bytes[b] < kCjkStandAloneBelow) {
                boundary = b + 1;
                break;
            }
        }
        qint64 q = boundary;
        while (q < p) {
            const qint64 next = q + CharacterBytes(rule, bytes + q, p + 4 - q);
            if (next > p)
                break;
            q = next;
        }
        if (q == p)
            kept.push_back(p);
        boundary = q;
    }
    at = std::move(kept);
}

// The UTF-16 units of bytes [from, to) as their decoder gives them when they
// are well formed, and in `offsets` those before each of `at` (ascending,
// each on a character boundary).
qint64 CountUnits(ByteAlignment rule, const Byte* bytes, qint64 from, qint64 to,
                  const std::vector<qint64>& at, std::vector<qsizetype>& offsets) {
    offsets.clear();
    offsets.reserve(at.size());
    auto next = at.begin();
    qint64 units = 0;
    const auto reach = [&](qint64 p) {
        while (next != at.end() && *next <= p) {
            offsets.push_back(static_cast<qsizetype>(units));
            ++next;
        }
    };
    if (rule == ByteAlignment::CodeUnit16 || rule == ByteAlignment::SingleByte) {
        const qint64 unitBytes = rule == ByteAlignment::CodeUnit16 ? 2 : 1;
        for (qint64 p : at)
            offsets.push_back(static_cast<qsizetype>((p - from) / unitBytes));
        return (to - from) / unitBytes;
    }
    for (qint64 p = from; p < to;) {
        reach(p);
        const Byte b = bytes[p];
        if (rule == ByteAlignment::Utf8) {
            // One unit a lead byte, two for a four-byte one.
            units += (b & 0xC0) != 0x80 ? 1 : 0;
            units += b >= 0xF0 ? 1 : 0;
            ++p;
            continue;
        }
        const qint64 n = CharacterBytes(rule, bytes + p, to - p);
        units += n == 4 && b >= 0x90 ? 2 : 1; // GB18030's four bytes from 0x90 are past U+FFFF
        p += n;
    }
    reach(to);
    return units;
}

struct Job {
    std::size_t firstBlock = 0;
    std::size_t endBlock = 0; // one past
    std::size_t order = 0;    // in the scan's order
};

} // namespace

std::optional<ByteAlignment> EncodedSearchAlignment(const QString& encoding) {
    const QByteArray name = QtNameOf(encoding);
    if (name == "GB18030")
        return ByteAlignment::Gb18030;
    for (const char* n : kLeadFrom81)
        if (name.compare(n, Qt::CaseInsensitive) == 0)
            return ByteAlignment::DoubleByte;
    if (const auto builtIn = QStringConverter::encodingForName(name.constData())) {
        switch (*builtIn) {
        case QStringConverter::Utf8:
            return ByteAlignment::Utf8;
        case QStringConverter::Latin1:
            return ByteAlignment::SingleByte;
        case QStringConverter::Utf16LE:
        case QStringConverter::Utf16BE:
            return ByteAlignment::CodeUnit16;
        default:
            return std::nullopt;
        }
    }
    const Encoding* row = FindEncoding(encoding.toLatin1().toStdString());
    if (row != nullptr && !row->stateful && !row->doubleByte && row->standAloneBelow == 256 &&
        QStringEncoder(name.constData()).isValid())
        return ByteAlignment::SingleByte;
    return std::nullopt;
}

std::optional<QByteArray> EncodeForSearch(QStringView text, const QString& encoding) {
    QStringEncoder encoder(QtNameOf(encoding).constData());
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError() || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

bool ScanEncodedText(const EncodedText& text, const EncodedScan& scan,
                     const std::function<bool(const EncodedHits&)>& visit) {
    const std::optional<ByteAlignment> rule = EncodedSearchAlignment(text.Encoding());
    const std::vector<TextBlock>& blocks = text.Blocks();
    if (!rule || blocks.empty() || scan.from >= scan.to || scan.patterns.empty())
        return true;
    std::vector<qsizetype> unitStarts(blocks.size() + 1, 0);
    for (std::size_t b = 0; b < blocks.size(); ++b)
        unitStarts[b + 1] = unitStarts[b] + static_cast<qsizetype>(blocks[b].units);

    // The blocks holding [from, to), in runs of kSearchJobBlocks.
    const auto firstBlock = static_cast<std::size_t>(
        std::upper_bound(unitStarts.begin(), unitStarts.end() - 1, scan.from) - unitStarts.begin() -
        1);
    std::vector<Job> jobs;
    for (std::size_t b = firstBlock; b < blocks.size() && unitStarts[b] < scan.to;) {
        Job job{b, b, 0};
        while (job.endBlock < blocks.size() && unitStarts[job.endBlock] < scan.to &&
               job.endBlock - b < kSearchJobBlocks)
            ++job.endBlock;
        jobs.push_back(job);
        b = job.endBlock;
    }
    if (scan.backward)
        std::reverse(jobs.begin(), jobs.end());
    for (std::size_t j = 0; j < jobs.size(); ++j)
        jobs[j].order = j;

    const ByteSource& source = text.Source();
    const QString& encoding = text.Encoding();
    const auto cancelled = [&scan] {
        return scan.cancel != nullptr && scan.cancel->load(std::memory_order_relaxed);
    };
    std::atomic<std::size_t> foundAt{std::numeric_limits<std::size_t>::max()};

    RunJobs(jobs, [&](const Job& job) {
        const qint64 start = blocks[job.firstBlock].byteStart;
        const TextBlock& lastBlock = blocks[job.endBlock - 1];
        const qint64 end = lastBlock.byteStart + lastBlock.byteLength;
        const auto done = [&] {
            if (scan.bytesDone != nullptr)
                scan.bytesDone->fetch_add(end - start, std::memory_order_relaxed);
        };
        if (cancelled() || job.order > foundAt.load(std::memory_order_relaxed))
            return done();
        EncodedHits hits;
        hits.order = job.order;
        hits.unitStart = unitStarts[job.firstBlock];
        hits.unitEnd = unitStarts[job.endBlock];
        const qint64 readEnd = std::min(source.Size(), end + scan.tailBytes);
        // Not zeroed: every byte is read over at once.
        const auto size = static_cast<std::size_t>(readEnd - start);
        const auto storage = std::make_unique_for_overwrite<char[]>(size);
        const std::span<char> buffer(storage.get(), size);
        if (!source.Read(start, readEnd - start, buffer.data())) {
            hits.wholeRanges.emplace_back(hits.unitStart, hits.unitEnd);
        } else {
            std::vector<qint64> at;
            for (const QByteArray& pattern : scan.patterns) {
                const char* from = buffer.data();
                const char* const stop = buffer.data() + buffer.size();
                const auto n = static_cast<std::size_t>(pattern.size());
                while (static_cast<std::size_t>(stop - from) >= n) {
                    const void* hit =
                        memmem(from, static_cast<std::size_t>(stop - from), pattern.constData(), n);
                    if (hit == nullptr)
                        break;
                    const char* c = static_cast<const char*>(hit);
                    at.push_back(c - buffer.data());
                    from = c + 1;
                }
            }
            std::sort(at.begin(), at.end());
            at.erase(std::unique(at.begin(), at.end()), at.end());
            const auto* bytes = reinterpret_cast<const Byte*>(buffer.data());
            // Each block from its own start, a character boundary.
            auto next = at.begin();
            for (std::size_t b = job.firstBlock; b < job.endBlock && next != at.end(); ++b) {
                const qint64 bs = blocks[b].byteStart - start;
                const qint64 be = bs + blocks[b].byteLength;
                auto last = std::lower_bound(next, at.end(), be);
                std::vector<qint64> mine(next, last);
                next = last;
                KeepAligned(*rule, bytes, bs, mine);
                if (mine.empty())
                    continue;
                // Each candidate's offset in the text, counted from the bytes;
                // should the count not come to the block's, the block's bytes
                // decode in some way the count does not know (bytes that do not
                // decode), and its text is searched whole.
                const bool isLast = b + 1 == blocks.size();
                QString decoded =
                    DecodeTextBlock(QByteArrayView(buffer.data() + bs, be - bs), encoding, isLast);
                std::vector<qsizetype> offsets;
                if (CountUnits(*rule, bytes, bs, be, mine, offsets) ==
                    static_cast<qint64>(blocks[b].units)) {
                    for (qsizetype o : offsets)
                        hits.candidates.push_back(unitStarts[b] + o);
                } else {
                    hits.wholeRanges.emplace_back(unitStarts[b], unitStarts[b + 1]);
                }
                hits.texts.emplace_back(unitStarts[b], std::move(decoded));
            }
            hits.nearEnd = !at.empty() && at.back() >= end - start;
        }
        if (visit(hits)) {
            std::size_t seen = foundAt.load();
            while (job.order < seen && !foundAt.compare_exchange_weak(seen, job.order)) {
            }
        }
        done();
    });
    return !cancelled();
}

} // namespace lirabo
