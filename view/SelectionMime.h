#pragma once
// Clipboard data for a stretch of the reading view's text that is only copied
// out when another program (or Qt) asks for it: copying a 50 MB selection or
// offering it as the X11 primary selection costs nothing until it is pasted.

#include "document/TextPieces.h"

#include <QMimeData>
#include <QString>

namespace lirabo {

class SelectionMime : public QMimeData {
    Q_OBJECT
public:
    // [from, from + length) of `text`, sharing its pieces: later edits of the view do not
    // change what was copied.
    SelectionMime(const TextPieces& text, qsizetype from, qsizetype length);

    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString& mimeType) const override;
    // The plain text: paragraphs separated as in the document, a line break inside
    // a paragraph (U+2028) as a line feed, pictures left out.
    [[nodiscard]] QString PlainText() const;
    // Rich text (HTML) for a formatted selection, made at once; empty for none.
    void SetHtml(QString html) { html_ = std::move(html); }

protected:
    [[nodiscard]] QVariant retrieveData(const QString& mimeType,
                                        QMetaType preferredType) const override;

private:
    TextPieces text_;
    QString html_;
    mutable QByteArray utf8_; // converted once, for every paste that asks
};

class TextDocument;

// The HTML of [from, to) of a rich document with its character formats; empty when
// the document is plain or the selection is larger than `limit` characters.
QString SelectionHtml(const TextDocument& doc, qsizetype from, qsizetype to,
                      qsizetype limit = 1024 * 1024);

} // namespace lirabo
