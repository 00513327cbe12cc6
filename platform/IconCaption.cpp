#include "platform/IconCaption.h"

namespace lirabo {

namespace {

const QString kEllipsis = QStringLiteral("…");

// The characters [i, i + n) without splitting a surrogate pair.
qsizetype CharLength(const QString& s, qsizetype i) {
    return i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate() ? 2 : 1;
}

} // namespace

QStringList WrapAnywhere(const QString& text, const QFontMetricsF& metrics, qreal width) {
    QStringList lines;
    QString line;
    qreal x = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = CharLength(text, i);
        const QString ch = text.mid(i, n);
        const qreal w = metrics.horizontalAdvance(ch);
        if (!line.isEmpty() && x + w > width) {
            lines << line;
            line.clear();
            x = 0;
        }
        line += ch;
        x += w;
        i += n;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QStringList PathCaptionLines(const QString& path, const QFontMetricsF& metrics, qreal width,
                             int maxLines) {
    QStringList whole = WrapAnywhere(path, metrics, width);
    if (whole.size() <= maxLines)
        return whole;
    const qsizetype cut = path.lastIndexOf(u'/') + 1;
    const QString folder = path.left(cut);
    const QString name = path.mid(cut);
    auto fits = [&](const QString& s) {
        return WrapAnywhere(s, metrics, width).size() <= maxLines;
    };
    if (!fits(kEllipsis + name)) {
        // Even the name alone is too long: keep its start and its end (the extension).
        qsizetype lo = 0, hi = name.size();
        while (lo < hi) {
            const qsizetype k = (lo + hi + 1) / 2;
            const QString s = name.left(k - k / 2) + kEllipsis + name.right(k / 2);
            fits(s) ? lo = k : hi = k - 1;
        }
        return WrapAnywhere(name.left(lo - lo / 2) + kEllipsis + name.right(lo / 2), metrics,
                            width);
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
    return WrapAnywhere(elided(lo), metrics, width);
}

} // namespace lirabo
