#include "document/TextIndexCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace lirabo {
namespace {

constexpr char kMagic[8] = {'L', 'I', 'R', 'A', 'I', 'D', 'X', '1'};
constexpr qsizetype kMaxEncodingName = 64;
// Every encoding gives at most one UTF-16 unit per byte, and a byte-order mark
// (and the one a decoder drops after it) takes at most 8 bytes.
constexpr qint64 kMaxBlocksStart = 8;

QString Folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/lirabo/index");
}

QString FileFor(const ByteSource::Stamp& stamp) {
    return Folder() + u'/' + QString::number(stamp.device, 16) + u'-' +
           QString::number(stamp.inode, 16);
}

void Put(QByteArray& out, qint64 v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    bool Get(qint64& v) {
        if (bytes_.size() - at_ < qsizetype(sizeof v))
            return false;
        std::memcpy(&v, bytes_.constData() + at_, sizeof v);
        at_ += qsizetype(sizeof v);
        return true;
    }
    bool Get(QByteArray& out, qsizetype n) {
        if (n < 0 || bytes_.size() - at_ < n)
            return false;
        out = bytes_.mid(at_, n);
        at_ += n;
        return true;
    }
    [[nodiscard]] qsizetype Left() const { return bytes_.size() - at_; }

private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

bool Sound(const StoredTextIndex& index, qint64 size) {
    if (index.blocks.empty())
        return false;
    qint64 at = index.blocks.front().byteStart;
    if (at < 0 || at > kMaxBlocksStart)
        return false;
    for (const TextBlock& b : index.blocks) {
        if (b.byteStart != at || b.byteLength <= 0 || b.byteLength > size - at || b.units < 0 ||
            b.units > b.byteLength || b.newlines < 0 || b.newlines > b.units)
            return false;
        at += b.byteLength;
    }
    return at == size;
}

} // namespace

std::optional<StoredTextIndex> LoadTextIndex(const ByteSource::Stamp& stamp) {
    if (stamp.inode == 0 && stamp.device == 0)
        return std::nullopt; // bytes in memory
    QFile file(FileFor(stamp));
    // A regular file of a sane size only: the folder is the user's, but so are mistakes.
    const QFileInfo info(file);
    if (!info.isFile() || info.isSymLink() || info.size() > 64 * 1024 * 1024 ||
        !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    Reader r(bytes);
    QByteArray magic, name;
    qint64 size = 0, mtime = 0, inode = 0, device = 0, nameSize = 0, count = 0;
    if (!r.Get(magic, sizeof kMagic) || magic != QByteArray(kMagic, sizeof kMagic) ||
        !r.Get(size) || !r.Get(mtime) || !r.Get(inode) || !r.Get(device))
        return std::nullopt;
    const ByteSource::Stamp stored{size, mtime, static_cast<quint64>(inode),
                                   static_cast<quint64>(device)};
    if (!(stored == stamp) || !r.Get(nameSize) || nameSize <= 0 || nameSize > kMaxEncodingName ||
        !r.Get(name, static_cast<qsizetype>(nameSize)) || !r.Get(count) || count <= 0 ||
        r.Left() != count * 4 * qint64(sizeof(qint64)))
        return std::nullopt;
    StoredTextIndex index;
    index.encoding = QString::fromLatin1(name);
    if (!QStringDecoder(index.encoding.toLatin1().constData()).isValid())
        return std::nullopt;
    index.blocks.resize(static_cast<std::size_t>(count));
    for (TextBlock& b : index.blocks) {
        if (!r.Get(b.byteStart) || !r.Get(b.byteLength) || !r.Get(b.units) || !r.Get(b.newlines))
            return std::nullopt;
    }
    if (!Sound(index, stamp.size))
        return std::nullopt;
    return index;
}

void SaveTextIndex(const ByteSource::Stamp& stamp, const StoredTextIndex& index) {
    if ((stamp.inode == 0 && stamp.device == 0) || !Sound(index, stamp.size))
        return;
    const QString folder = Folder();
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir dir(folder);
    // The oldest go first once there are too many.
    QFileInfoList kept = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    for (qsizetype i = kMaxTextIndexes - 1; i < kept.size(); ++i)
        QFile::remove(kept[i].filePath());

    QByteArray out(kMagic, sizeof kMagic);
    Put(out, stamp.size);
    Put(out, stamp.mtimeNs);
    Put(out, static_cast<qint64>(stamp.inode));
    Put(out, static_cast<qint64>(stamp.device));
    const QByteArray name = index.encoding.toLatin1();
    Put(out, name.size());
    out += name;
    Put(out, static_cast<qint64>(index.blocks.size()));
    for (const TextBlock& b : index.blocks) {
        Put(out, b.byteStart);
        Put(out, b.byteLength);
        Put(out, b.units);
        Put(out, b.newlines);
    }
    // In a folder only the user can enter, replaced whole or not at all.
    QSaveFile file(FileFor(stamp));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return;
    QFile::setPermissions(FileFor(stamp), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void ClearTextIndexes() {
    QDir(Folder()).removeRecursively();
}

} // namespace lirabo
