/*
 * Benchmarks the program's search over a file's encoded bytes against grep -c -F over the same
 * file. MeasureSearch indexes the file into a TextDocument, then takes a rare word searched for
 * its first match and a frequent word whose matches are all counted. Each word runs with both
 * exact and folded options; both sides are timed, and the ratio goes to the hooks for a limit
 * check. EveryForm turns a word into the byte patterns grep gets, so both sides look for the same
 * set of spellings.
 */
#include "bench/SearchBench.h"

#include "bench/Measure.h"
#include "document/ByteSource.h"
#include "document/EncodedSearch.h"
#include "document/EncodedText.h"
#include "document/EncodingDetector.h"
#include "document/TextBlockIndex.h"
#include "document/TextDocument.h"
#include "layout/DocumentSearch.h"
#include "layout/EncodedNeedle.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace lirabo::bench {
namespace {

QString Ms(double v) {
    return QString::number(v, 'f', 1);
}

// A word of two hanzi found about `perMillion` times in a million units of the
// text's start: thousands of times in a gigabyte.
QString FrequentWord(const TextDocument& doc, int perMillion) {
    // Only the first 2,000,000 units are sampled, so this pass stays cheap on huge files.
    const qsizetype n = std::min<qsizetype>(doc.Size(), 2 * 1000 * 1000);
    const QString text = doc.Mid(0, n);
    std::unordered_map<quint32, int> pairs;
    const auto hanzi = [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; };
    // Each adjacent pair of CJK unified ideographs is packed into one key, with the first unit in
    // the high 16 bits.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (hanzi(text[i]) && hanzi(text[i + 1]))
            ++pairs[(quint32{text[i].unicode()} << 16) | text[i + 1].unicode()];
    }
    // The target scales to the sample: 10 per million over 2,000,000 units wants 20 occurrences.
    const int want = static_cast<int>(perMillion * n / 1000000);
    quint32 best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (const auto& [pair, count] : pairs) {
        const int distance = std::abs(count - want);
        // Ties go to the smaller key, so the choice does not depend on the unordered map's
        // iteration order; with no pair at all, best stays 0.
        if (distance < bestDistance || (distance == bestDistance && pair < best)) {
            best = pair;
            bestDistance = distance;
        }
    }
    return QString(QChar(static_cast<char16_t>(best >> 16))) +
           QChar(static_cast<char16_t>(best & 0xFFFF));
}

// The median time of `LC_ALL=C grep -c -F` given `patterns`, one -e each (as a
// file of lines, since they are bytes in the file's encoding); -1 when it fails.
double GrepMs(const QString& path, const std::vector<QByteArray>& patterns, int reps,
              QByteArray& count) {
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("patterns"));
    QFile file(list);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return -1;
    for (const QByteArray& p : patterns)
        file.write(p + '\n');
    file.close();
    std::vector<double> times;
    for (int rep = 0; rep < reps; ++rep) {
        QProcess grep;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL=C makes grep compare raw bytes, so the encoded patterns match exactly.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        grep.setProcessEnvironment(env);
        const Stopwatch s;
        grep.start(QStringLiteral("grep"),
                   {QStringLiteral("-c"), QStringLiteral("-F"), QStringLiteral("-f"), list, path});
        // Exit code 1 only means no line matched and still counts; a timeout after 120 s, a crash
        // or a code above 1 fails the whole measurement.
        if (!grep.waitForFinished(120000) || grep.exitStatus() != QProcess::NormalExit ||
            grep.exitCode() > 1)
            return -1;
        times.push_back(s.Ms());
        // count keeps the last run's output, the number of matching lines.
        count = grep.readAllStandardOutput().trimmed();
    }
    return Median(times);
}

// Every form of `word` that the search takes as it (each character's forms
// multiplied out), encoded: what grep is given.
std::vector<QByteArray> EveryForm(const QString& word, const SearchOptions& options,
                                  const QString& encoding) {
    std::vector<QString> forms = {QString()};
    // Forms are multiplied out character by character: two characters with two exact forms each
    // give four strings.
    for (const char32_t c : FoldedString(word, options).toUcs4()) {
        std::vector<QString> longer;
        for (const QString& f : forms)
            for (const char32_t form : FormsFoldingTo(c, options).exact)
                longer.push_back(f + QString::fromUcs4(&form, 1));
        forms = std::move(longer);
    }
    std::vector<QByteArray> out;
    for (const QString& f : forms) {
        // A form the encoding cannot represent is left out rather than failing the list.
        if (const auto bytes = EncodeForSearch(f, encoding))
            out.push_back(*bytes);
    }
    return out;
}

} // namespace

void MeasureSearch(const QString& path, const QString& name, int reps,
                   const SearchBenchHooks& hooks) {
    // Runs are clamped to 1..3: 5 becomes 3, and 0 becomes 1.
    reps = std::max(1, std::min(reps, 3));
    const auto source = ByteSource::OpenFile(path.toStdString());
    const DetectedEncoding enc = DetectEncoding(*source);
    std::vector<TextBlock> blocks;
    // Without the block index there is no document to search, so nothing is measured.
    if (!IndexTextBlocksInParallel(*source, enc.bomSize, enc.name, blocks)) {
        hooks.failed(QStringLiteral("search %1").arg(name));
        return;
    }
    TextDocument doc;
    doc.encoding = enc.name;
    doc.format = QStringLiteral("plain");
    doc.text = TextPieces(std::make_shared<const EncodedText>(source, enc.name, std::move(blocks)));

    const SearchOptions exact{false, false, true}; // 区分简繁
    const SearchOptions folded;
    struct Word {
        QString text;
        bool count; // count every match, else find the first from the start
    };
    const Word words[] = {{QStringLiteral("龘龍"), false}, {FrequentWord(doc, 10), true}};
    for (const Word& w : words) {
        for (const SearchOptions* options : {&exact, &folded}) {
            const bool isFolded = options == &folded;
            const QString what =
                QStringLiteral("%1 %2 \"%3\"%4")
                    .arg(w.count ? QStringLiteral("count") : QStringLiteral("find"), name, w.text,
                         isFolded ? QStringLiteral(" folded") : QString());
            const auto plan = PlanEncodedNeedle(FoldedString(w.text, *options), *options, enc.name);
            // Only words searched directly in the bytes are measured; others are reported as
            // failures and skipped.
            if (!plan || !SearchesEncodedBytes(doc, w.text, *options)) {
                hooks.failed(what + QStringLiteral(": not searched in the bytes"));
                continue;
            }
            QByteArray grepCount;
            const std::vector<QByteArray> forms = EveryForm(w.text, *options, enc.name);
            // grep is timed first, once per run like the loop below, and its time includes
            // starting the process.
            const double grep = GrepMs(path, forms, reps, grepCount);
            if (grep < 0) {
                hooks.failed(what + QStringLiteral(": grep"));
                continue;
            }
            std::vector<double> times;
            qsizetype found = 0;
            for (int rep = 0; rep < reps; ++rep) {
                const Stopwatch s;
                if (w.count) {
                    found = CountInDocument(doc, w.text, *options, 0).total;
                } else {
                    const SearchMatch m =
                        FindInDocument(doc, w.text, *options, 0, SearchDirection::Forward);
                    // found keeps the last run's result; for a find, not found means the whole
                    // file was scanned.
                    found = m.Found() ? 1 : 0;
                }
                times.push_back(s.Ms());
            }
            const double ours = Median(times);
            hooks.print(QStringLiteral("search %1: %2 form(s), %3 %4 ms, grep -c -F %5 ms "
                                       "(%6 lines), ratio %7")
                            .arg(what)
                            .arg(forms.size())
                            .arg(w.count ? QStringLiteral("%1 matches,").arg(found)
                                         : (found ? QStringLiteral("found,")
                                                  : QStringLiteral("nowhere, the whole file,")))
                            .arg(Ms(ours), Ms(grep), QString::fromLatin1(grepCount))
                            .arg(QString::number(ours / grep, 'f', 2)));
            // The ratio ours / grep is checked against a separate limit for folded searches.
            hooks.check(QStringLiteral("search %1 / grep").arg(what), ours / grep,
                        isFolded ? kFoldedSearchToGrep : kSearchToGrep);
        }
    }
}

} // namespace lirabo::bench
