#pragma once
// Deterministic documents for the reading view's tests, built in memory.

#include "document/TextDocument.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <iterator>
#include <memory>
#include <vector>

namespace lirabo::test {

// Chinese-like prose of at least `chars` UTF-16 units: indented paragraphs of
// 20–320 common hanzi with commas and full stops, now and then an empty line.
inline QString ChineseLikeText(qsizetype chars, quint32 seed = 1) {
    static constexpr char16_t kHanzi[] =
        u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工"
        u"也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小"
        u"物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形"
        u"相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建";
    constexpr quint32 kCount = static_cast<quint32>(std::size(kHanzi) - 1);
    quint32 state = seed;
    auto next = [&state](quint32 n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    QString s;
    s.reserve(chars + 400);
    while (s.size() < chars) {
        s += u"\u3000\u3000";
        const quint32 len = 20 + next(300);
        quint32 sinceComma = 0;
        for (quint32 i = 0; i < len; ++i) {
            s += QChar(kHanzi[next(kCount)]);
            if (++sinceComma > 8 + next(12)) {
                s += u'，';
                sinceComma = 0;
            }
        }
        s += u"。\n";
        if (next(15) == 0)
            s += u'\n';
    }
    return s;
}

// Where each paragraph starts, for comparing indexes whole.
inline std::vector<qsizetype> ParagraphStarts(const TextDocument& doc) {
    std::vector<qsizetype> starts;
    for (std::size_t i = 0; i < doc.ParagraphCount(); ++i)
        starts.push_back(doc.ParagraphStart(i));
    return starts;
}

inline std::shared_ptr<const TextDocument> PlainDocument(QString text) {
    auto doc = std::make_shared<TextDocument>();
    doc->text = TextPieces(text);
    doc->format = "plain";
    doc->encoding = "UTF-8";
    return doc;
}

// A picture of one colour, encoded as `format` ("PNG", "JPEG"), as RTF embeds it.
inline QByteArray EncodedImage(int width, int height, const QColor& colour, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace lirabo::test
