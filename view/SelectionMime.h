#pragma once
// Clipboard data for a stretch of the reading view's text that is only copied
// out when another program (or Qt) asks for it: copying a 50 MB selection or
// offering it as the X11 primary selection costs nothing until it is pasted.

#include <QMimeData>
#include <QString>

namespace lirabo {

class SelectionMime : public QMimeData {
    Q_OBJECT
public:
    // `text` is shared, not copied; later edits of the view do not change what was copied.
    SelectionMime(QString text, qsizetype from, qsizetype length);

    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString& mimeType) const override;
    // The plain text: paragraphs separated as in the document, pictures left out.
    [[nodiscard]] QString PlainText() const;

protected:
    [[nodiscard]] QVariant retrieveData(const QString& mimeType,
                                        QMetaType preferredType) const override;

private:
    QString text_;
    qsizetype from_;
    qsizetype length_;
};

} // namespace lirabo
