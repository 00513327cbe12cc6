#include "view/SelectionMime.h"

namespace lirabo {

namespace {

const QString kPlain = QStringLiteral("text/plain");
const QString kPlainUtf8 = QStringLiteral("text/plain;charset=utf-8");

} // namespace

SelectionMime::SelectionMime(QString text, qsizetype from, qsizetype length)
    : text_(std::move(text)), from_(from), length_(length) {}

QStringList SelectionMime::formats() const {
    return {kPlain, kPlainUtf8};
}

bool SelectionMime::hasFormat(const QString& mimeType) const {
    return mimeType == kPlain || mimeType == kPlainUtf8;
}

QString SelectionMime::PlainText() const {
    QString s = text_.mid(from_, length_);
    s.remove(QChar::ObjectReplacementCharacter);
    return s;
}

QVariant SelectionMime::retrieveData(const QString& mimeType, QMetaType preferredType) const {
    if (!hasFormat(mimeType))
        return {};
    if (preferredType.id() == QMetaType::QByteArray)
        return PlainText().toUtf8();
    return PlainText();
}

} // namespace lirabo
