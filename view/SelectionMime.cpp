/*
 * Clipboard data for a selection. SelectionMime holds a slice of the text pieces and makes plain
 * text only when retrieveData is asked for it, keeping the UTF-8 bytes after the first request. It
 * offers HTML only once SetHtml has given it a non-empty string. SelectionHtml builds that HTML
 * apart from it: it walks every paragraph the range touches and wraps each formatted run in a span
 * whose style Css derives from the run's character format.
 */
#include "view/SelectionMime.h"

#include "document/TextDocument.h"

#include <QTextCharFormat>
#include <algorithm>

namespace lirabo {

namespace {

const QString kPlain = QStringLiteral("text/plain");
const QString kPlainUtf8 = QStringLiteral("text/plain;charset=utf-8");
const QString kHtml = QStringLiteral("text/html");

QString Css(const QTextCharFormat& f) {
    QString css;
    // Weight is written only when the format sets it and it is at least bold; an unset weight
    // leaves the receiving program's default.
    if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::Bold)
        css += QStringLiteral("font-weight:bold;");
    if (f.fontItalic())
        css += QStringLiteral("font-style:italic;");
    if (f.fontUnderline())
        css += QStringLiteral("text-decoration:underline;");
    if (f.hasProperty(QTextFormat::FontPointSize))
        css += QStringLiteral("font-size:%1pt;").arg(f.fontPointSize());
    // Only an explicitly set brush gives a colour, so text with no foreground pastes in the
    // receiver's own colour.
    if (f.foreground().style() != Qt::NoBrush)
        css += QStringLiteral("color:%1;").arg(f.foreground().color().name());
    return css;
}

} // namespace

SelectionMime::SelectionMime(const TextPieces& text, qsizetype from, qsizetype length)
    : text_(text.Slice(from, from + length)) {}

QStringList SelectionMime::formats() const {
    // An empty html_ means no rich format, so text/html is neither listed here nor accepted by
    // hasFormat.
    if (!html_.isEmpty())
        return {kPlain, kPlainUtf8, kHtml};
    return {kPlain, kPlainUtf8};
}

bool SelectionMime::hasFormat(const QString& mimeType) const {
    return mimeType == kPlain || mimeType == kPlainUtf8 || (mimeType == kHtml && !html_.isEmpty());
}

QString SelectionMime::PlainText() const {
    QString s = text_.ToString();
    s.remove(QChar::ObjectReplacementCharacter);
    // Other programs take U+2028 for a character, not for the line break it is here.
    s.replace(QChar::LineSeparator, u'\n');
    return s;
}

QVariant SelectionMime::retrieveData(const QString& mimeType, QMetaType preferredType) const {
    if (!hasFormat(mimeType))
        return {};
    if (mimeType == kHtml)
        return preferredType.id() == QMetaType::QByteArray ? QVariant(html_.toUtf8())
                                                           : QVariant(html_);
    // Byte requests get UTF-8, converted on the first request and reused after it. The cache
    // counts as unfilled while empty, so a selection whose text converts to nothing is converted
    // again each time.
    if (preferredType.id() == QMetaType::QByteArray) {
        if (utf8_.isEmpty())
            utf8_ = PlainText().toUtf8();
        return utf8_;
    }
    return PlainText();
}

QString SelectionHtml(const TextDocument& doc, qsizetype from, qsizetype to, qsizetype limit) {
    // Nothing is built for a plain document, an empty or reversed range, or a range over limit.
    // For example, with the default limit of 1048576, a 2,000,000-character selection carries no
    // HTML.
    if (!doc.IsRich() || to <= from || to - from > limit)
        return {};
    QString html = QStringLiteral("<html><body>");
    for (std::size_t p = doc.ParagraphAt(from); p < doc.ParagraphCount(); ++p) {
        const qsizetype start = doc.ParagraphStart(p);
        // The first paragraph is emitted even though its start lies before from. Each later
        // paragraph ends the loop once it starts at or past to.
        if (start >= to && p != doc.ParagraphAt(from))
            break;
        const qsizetype a = std::max(from, start);
        const qsizetype b = std::min(to, doc.ParagraphEnd(p));
        html += QStringLiteral("<p>");
        // The paragraph's text in runs: formatted where a run says so, plain between.
        qsizetype at = a;
        for (const auto& r : doc.styles.FormatRanges(p)) {
            // Each run is clipped to the selected part [a, b) and to where the last emitted text
            // ended, so no character is written twice. For example, a run at 3..8 in a paragraph
            // starting at 100, with from 105, yields 105..108.
            const qsizetype rs = std::max({a, at, start + r.start});
            const qsizetype re = std::min(b, start + r.start + r.length);
            if (re <= rs)
                continue;
            if (rs > at)
                html += doc.Mid(at, rs - at).toHtmlEscaped();
            html += QStringLiteral("<span style=\"%1\">%2</span>")
                        .arg(Css(r.format), doc.Mid(rs, re - rs).toHtmlEscaped());
            at = re;
        }
        if (b > at)
            html += doc.Mid(at, b - at).toHtmlEscaped();
        html += QStringLiteral("</p>");
    }
    html.remove(QChar::ObjectReplacementCharacter);
    // Replacement characters and U+2028 are dealt with after escaping, which leaves both
    // untouched. A line break inside a paragraph becomes <br>.
    html.replace(QChar::LineSeparator, QStringLiteral("<br>"));
    return html + QStringLiteral("</body></html>");
}

} // namespace lirabo
