#include "platform/IconCaption.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace lirabo {

namespace {

const QString kEllipsis = QStringLiteral("…");

// The characters [i, i + n) without splitting a surrogate pair.
qsizetype CharLength(const QString& s, qsizetype i) {
    return i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate() ? 2 : 1;
}

// Where a line may begin, in increasing order: the text's line-break
// opportunities, and after every "/" (a path breaks between its folders).
std::vector<qsizetype> BreakPoints(const QString& text) {
    std::vector<qsizetype> points;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype p = finder.toNextBoundary(); p > 0 && p < text.size();
         p = finder.toNextBoundary())
        points.push_back(p);
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'/')
            points.push_back(i + 1);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

} // namespace

QStringList WrapCaption(const QString& text, const QFontMetricsF& metrics, qreal width) {
    const std::vector<qsizetype> breaks = BreakPoints(text);
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        // The longest run of whole characters from `start` that fits (at least one).
        qsizetype end = start;
        qreal x = 0;
        while (end < text.size()) {
            const qsizetype n = CharLength(text, end);
            const qreal w = metrics.horizontalAdvance(text.mid(end, n));
            if (end > start && x + w > width)
                break;
            x += w;
            end += n;
        }
        if (end < text.size()) {
            // Back to the last place in it where a line may break, if any.
            auto after = std::upper_bound(breaks.begin(), breaks.end(), end);
            if (after != breaks.begin() && *(after - 1) > start)
                end = *(after - 1);
        }
        lines << text.mid(start, end - start);
        start = end;
    }
    return lines;
}

QStringList PathCaptionLines(const QString& path, const QFontMetricsF& metrics, qreal width,
                             int maxLines) {
    QStringList whole = WrapCaption(path, metrics, width);
    if (whole.size() <= maxLines)
        return whole;
    const qsizetype cut = path.lastIndexOf(u'/') + 1;
    const QString folder = path.left(cut);
    const QString name = path.mid(cut);
    auto fits = [&](const QString& s) { return WrapCaption(s, metrics, width).size() <= maxLines; };
    if (!fits(kEllipsis + name)) {
        if (fits(name))
            return WrapCaption(name, metrics, width); // no room left for any of the folder
        // Even the name alone is too long: keep whole words from its start and
        // from its end (the extension first), "…" between.
        std::vector<qsizetype> words{0};
        for (const qsizetype p : BreakPoints(name))
            words.push_back(p);
        words.push_back(name.size());
        auto kept = [&](std::size_t h, std::size_t t) {
            return name.left(words[h]) + kEllipsis + name.mid(words[t]);
        };
        std::size_t h = 0, t = words.size() - 1;
        for (bool grew = true; grew;) {
            grew = false;
            if (t - 1 > h && fits(kept(h, t - 1))) {
                --t;
                grew = true;
            }
            if (h + 1 < t && fits(kept(h + 1, t))) {
                ++h;
                grew = true;
            }
        }
        if (h > 0 || t + 1 < words.size())
            return WrapCaption(kept(h, t), metrics, width);
        // No whole word fits beside "…": keep characters from both ends.
        qsizetype lo = 0, hi = name.size();
        while (lo < hi) {
            const qsizetype k = (lo + hi + 1) / 2;
            const QString s = name.left(k - k / 2) + kEllipsis + name.right(k / 2);
            fits(s) ? lo = k : hi = k - 1;
        }
        return WrapCaption(name.left(lo - lo / 2) + kEllipsis + name.right(lo / 2), metrics, width);
    }
    // Keep as much of the folder as fits, half from its start and half from its end.
    qsizetype lo = 0, hi = folder.size();
    auto elided = [&](qsizetype k) {
        qsizetype head = k - k / 2;
        if (head > 0 && head < folder.size() && folder[head].isLowSurrogate())
            --head;
        qsizetype tail = k / 2;
        if (tail > 0 && folder[folder.size() - tail].isLowSurrogate())
            ++tail;
        return folder.left(head) + kEllipsis + folder.right(tail) + name;
    };
    while (lo < hi) {
        const qsizetype k = (lo + hi + 1) / 2;
        fits(elided(k)) ? lo = k : hi = k - 1;
    }
    return WrapCaption(elided(lo), metrics, width);
}

} // namespace lirabo
