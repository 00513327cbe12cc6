#pragma once
// A list of same-sized images, as the recent-files dialog's list shows them.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>

namespace lirabo {

class TImageList : public QObject {
public:
    TImageList(QSize size, QObject* parent) : QObject(parent), size_(size) {}
    void Add(const QIcon& icon) { images_.append(icon); }
    [[nodiscard]] QIcon Image(qsizetype index) const { return images_.value(index); }
    [[nodiscard]] qsizetype Count() const { return images_.size(); }
    [[nodiscard]] QSize Size() const { return size_; }

private:
    QSize size_;
    QList<QIcon> images_;
};

} // namespace lirabo
