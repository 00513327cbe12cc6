#include "document/TextIndexCache.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lirabo {
namespace {

constexpr char kMagic[8] = {'L', 'I', 'R', 'A', 'B', 'O', 'I', 'X'};
constexpr qint64 kBlockRecordBytes = 4 * qint64{sizeof(qint64)};
// Blocks whose bytes the checksum covers: the first, the last and some between;
// of each, at most this much from its start and as much from its end.
constexpr int kSampledBlocks = 5;
constexpr qint64 kSampledBytes = qint64{64} * 1024;
constexpr qsizetype kMaxEncodingName = 64;
constexpr qint64 kMaxIndexFileBytes = qint64{64} * 1024 * 1024;
// Every encoding gives at most one UTF-16 unit per byte, and a byte-order mark
// (and the one a decoder drops after it) takes at most 8 bytes.
constexpr qint64 kMaxBlocksStart = 8;
// A save's temporary file; one left by a killed save goes once it is this old.
constexpr const char* kSavingPrefix = ".saving-";
constexpr time_t kStaleSavingSeconds = 60;

// An open folder, closed with the object.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else
// .cache in the home folder ($HOME, else the passwd entry's). Empty when there
// is no home: then there is no cache (never one in a folder others share).
std::string CacheBase() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
        return xdg;
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/')
        home = h;
    else if (const passwd* pw = getpwuid(geteuid());
             pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
        home = pw->pw_dir;
    return home.empty() ? std::string() : home + "/.cache";
}

// Whether the open folder is the user's own and none of `othersMay` is allowed to anyone else.
bool IsOwnFolder(int fd, mode_t othersMay) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & othersMay) == 0;
}

// Makes `path` and the folders above it that are missing, for the user only.
void MakeFolders(const std::string& path) {
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        (void)mkdir(path.substr(0, at).c_str(), 0700);
        if (at == std::string::npos)
            return;
    }
}

enum class Make { No, Yes };

// The index folder, <cache>/lirabo/index, when it is safe to use: its own two
// levels are never links (a link there is not followed) and are the user's,
// writable by no one else, the index folder readable by no one else (mode 0700).
// The cache folder itself may be a link the user made.
Fd OpenIndexFolder(Make make) {
    const std::string base = CacheBase();
    if (base.empty())
        return Fd();
    if (make == Make::Yes)
        MakeFolders(base);
    Fd dir(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || !IsOwnFolder(dir.Get(), S_IWGRP | S_IWOTH))
        return Fd();
    for (const char* name : {"lirabo", "index"}) {
        if (make == Make::Yes)
            (void)mkdirat(dir.Get(), name, 0700);
        Fd next(openat(dir.Get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const bool last = std::strcmp(name, "index") == 0;
        if (!next || !IsOwnFolder(next.Get(), last ? mode_t{0077} : mode_t{S_IWGRP | S_IWOTH}))
            return Fd();
        dir = std::move(next);
    }
    return dir;
}

std::string NameFor(const ByteSource::Stamp& stamp) {
    return QString::number(stamp.device, 16).toStdString() + '-' +
           QString::number(stamp.inode, 16).toStdString();
}

// Every entry of the open folder but "." and "..", with what lstat says of it.
std::vector<std::pair<std::string, struct stat>> Entries(int folder) {
    std::vector<std::pair<std::string, struct stat>> out;
    const int fd = dup(folder);
    if (fd < 0)
        return out;
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return out;
    }
    rewinddir(d);
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            out.emplace_back(e->d_name, st);
    }
    closedir(d);
    return out;
}

// Makes room for one more index: the oldest go once there are too many, and
// temporary files left by killed saves go. Nothing else is touched.
void Prune(int folder) {
    std::vector<std::pair<std::string, struct stat>> kept;
    const time_t now = time(nullptr);
    for (auto& [name, st] : Entries(folder)) {
        if (!S_ISREG(st.st_mode))
            continue;
        if (name.rfind(kSavingPrefix, 0) == 0) {
            if (now - st.st_mtim.tv_sec > kStaleSavingSeconds)
                (void)unlinkat(folder, name.c_str(), 0);
        } else {
            kept.emplace_back(std::move(name), st);
        }
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second.st_mtim.tv_sec, a.second.st_mtim.tv_nsec) >
               std::pair(b.second.st_mtim.tv_sec, b.second.st_mtim.tv_nsec);
    });
    for (std::size_t i = kMaxTextIndexes - 1; i < kept.size(); ++i)
        (void)unlinkat(folder, kept[i].first.c_str(), 0);
}

// Removes every entry of the open folder; links go themselves, never what they
// name, and folders are emptied the same way, never entered through a link.
void RemoveEntries(int folder, int depth) {
    for (const auto& [name, st] : Entries(folder)) {
        if (S_ISDIR(st.st_mode) && depth < 8) {
            Fd sub(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub)
                RemoveEntries(sub.Get(), depth + 1);
            (void)unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            (void)unlinkat(folder, name.c_str(), 0);
        }
    }
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n =
            write(fd, bytes.constData() + at, static_cast<std::size_t>(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

void Put(QByteArray& out, qint64 v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A checksum of sampled blocks' bytes, so that a file rewritten in place with the
// same size and time (to the nanosecond) is not taken for the one indexed.
// Empty when the source does not give them.
QByteArray SampledChecksum(const ByteSource& source, const std::vector<TextBlock>& blocks) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray bytes;
    const std::size_t n = blocks.size();
    std::size_t previous = n;
    for (int i = 0; i < kSampledBlocks; ++i) {
        const std::size_t b = (n - 1) * static_cast<std::size_t>(i) / (kSampledBlocks - 1);
        if (b == previous)
            continue;
        previous = b;
        const TextBlock& block = blocks[b];
        const qint64 head = std::min(block.byteLength, kSampledBytes);
        const qint64 tail = std::min(block.byteLength - head, kSampledBytes);
        for (const auto& [at, length] :
             {std::pair{block.byteStart, head},
              std::pair{block.byteStart + block.byteLength - tail, tail}}) {
            bytes.resize(static_cast<qsizetype>(length));
            if (!source.Read(at, length, bytes.data()))
                return {};
            hash.addData(bytes);
        }
    }
    return hash.result();
}
// The index file read from its start, a stretch at a time into one buffer, so
// that a large index is never held whole while it is checked.
class FileReader {
public:
    FileReader(int fd, qint64 from, qint64 end) : fd_(fd), at_(from), end_(end) {}
    bool Get(qint64& v) {
        if (!Need(sizeof v))
            return false;
        std::memcpy(&v, buffer_.constData() + pos_, sizeof v);
        pos_ += qsizetype(sizeof v);
        return true;
    }
    // `n` bytes, as they stand in the buffer until the next call.
    const char* Take(qsizetype n) {
        if (n < 0 || !Need(n))
            return nullptr;
        const char* p = buffer_.constData() + pos_;
        pos_ += n;
        return p;
    }
    bool Get(QByteArray& out, qsizetype n) {
        const char* p = Take(n);
        if (p == nullptr)
            return false;
        out = QByteArray(p, n);
        return true;
    }
    // What is left to read.
    [[nodiscard]] qint64 Left() const { return end_ - at_ + (buffer_.size() - pos_); }
    // Where the next byte read lies in the file.
    [[nodiscard]] qint64 Offset() const { return at_ - (buffer_.size() - pos_); }

private:
    static constexpr qsizetype kStretch = qsizetype{256} * 1024;

    bool Need(qsizetype n) {
        if (buffer_.size() - pos_ >= n)
            return true;
        if (Left() < n)
            return false;
        buffer_.remove(0, pos_);
        pos_ = 0;
        const qint64 more = std::min(end_ - at_, std::max<qint64>(kStretch, n - buffer_.size()));
        const qsizetype had = buffer_.size();
        buffer_.resize(had + static_cast<qsizetype>(more));
        for (qint64 done = 0; done < more;) {
            const ssize_t got = pread(fd_, buffer_.data() + had + done,
                                      static_cast<std::size_t>(more - done), at_ + done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false; // shorter than it was: not the index checked
            done += got;
        }
        at_ += more;
        return buffer_.size() >= n;
    }

    int fd_;
    qint64 at_;
    qint64 end_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
};

// The headings after the blocks: their count, then each one's offset, rule,
// level and the length of its text in UTF-8, and that text.
void PutHeadings(QByteArray& out, const Headings& headings) {
    Put(out, static_cast<qint64>(headings.size()));
    for (const Heading& h : headings) {
        const QByteArray text = h.text.toUtf8();
        Put(out, h.offset);
        Put(out, static_cast<qint64>(h.rule));
        Put(out, h.level);
        Put(out, text.size());
        out += text;
    }
}

// Headings in order, each within the text the blocks count (`units`), of a
// known rule and level and a text no longer than a heading line's; with `out`,
// read into it (else only checked).
bool ReadHeadings(FileReader& r, qint64 units, Headings* out) {
    qint64 count = 0;
    if (!r.Get(count) || count < 0 || count > r.Left() / (4 * qint64{sizeof(qint64)}))
        return false;
    if (out != nullptr)
        out->resize(static_cast<std::size_t>(count));
    qint64 previous = 0;
    for (qint64 i = 0; i < count; ++i) {
        qint64 offset = 0, rule = 0, level = 0, length = 0;
        if (!r.Get(offset) || !r.Get(rule) || !r.Get(level) || !r.Get(length) ||
            offset < previous || offset > units || rule < 0 || rule >= kHeadingRules || level < 0 ||
            level > 1 || length < 0 || length > 4 * kMaxHeadingLineChars)
            return false;
        const char* text = r.Take(static_cast<qsizetype>(length));
        if (text == nullptr)
            return false;
        previous = offset;
        if (out == nullptr)
            continue;
        Heading& h = (*out)[static_cast<std::size_t>(i)];
        h.offset = offset;
        h.rule = static_cast<HeadingRule>(rule);
        h.level = static_cast<std::uint8_t>(level);
        h.text = QString::fromUtf8(text, static_cast<qsizetype>(length));
    }
    return true;
}

// The headings of an index whose blocks are checked, read and checked from its
// open file when asked. Headings that are not sound leave the document without
// them, and the index is removed (when its name still holds this file), so the
// next opening counts the text again and keeps a sound one.
class KeptHeadingsFile final : public LaterHeadings {
public:
    KeptHeadingsFile(Fd folder, std::string name, Fd file, qint64 from, qint64 end, qint64 units)
        : folder_(std::move(folder)), name_(std::move(name)), file_(std::move(file)), from_(from),
          end_(end), units_(units) {}
    std::optional<Headings> Read() const override {
        FileReader r(file_.Get(), from_, end_);
        Headings headings;
        if (ReadHeadings(r, units_, &headings) && r.Left() == 0)
            return headings;
        struct stat held {
        }, named{};
        if (fstat(file_.Get(), &held) == 0 &&
            fstatat(folder_.Get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            unlinkat(folder_.Get(), name_.c_str(), 0);
        return std::nullopt;
    }

private:
    Fd folder_;
    std::string name_;
    Fd file_;
    qint64 from_, end_, units_;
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

std::optional<StoredTextIndex> LoadTextIndex(const ByteSource& source,
                                             std::shared_ptr<const LaterHeadings>* later) {
    if (later != nullptr)
        later->reset();
    const ByteSource::Stamp& stamp = source.StampAtOpen();
    if (stamp.inode == 0 && stamp.device == 0)
        return std::nullopt; // bytes in memory
    Fd folder = OpenIndexFolder(Make::No);
    if (!folder)
        return std::nullopt;
    // A regular file of the user's of a sane size only; a link is not followed.
    Fd file(openat(folder.Get(), NameFor(stamp).c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!file || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        st.st_size > kMaxIndexFileBytes)
        return std::nullopt;
    // Every field is checked against the file before it is used.
    FileReader r(file.Get(), 0, st.st_size);
    QByteArray magic, name, checksum;
    qint64 version = 0, size = 0, mtime = 0, inode = 0, device = 0, nameSize = 0, count = 0;
    if (!r.Get(magic, sizeof kMagic) || magic != QByteArray(kMagic, sizeof kMagic) ||
        !r.Get(version) || version != kTextIndexVersion || !r.Get(size) || !r.Get(mtime) ||
        !r.Get(inode) || !r.Get(device))
        return std::nullopt;
    const ByteSource::Stamp stored{size, mtime, static_cast<quint64>(inode),
                                   static_cast<quint64>(device)};
    const qsizetype checksumBytes = QCryptographicHash::hashLength(QCryptographicHash::Sha256);
    if (!(stored == stamp) || !r.Get(nameSize) || nameSize <= 0 || nameSize > kMaxEncodingName ||
        !r.Get(name, static_cast<qsizetype>(nameSize)) || !r.Get(checksum, checksumBytes) ||
        !r.Get(count))
        return std::nullopt;
    // Each block holds a byte at least; no multiplication that can overflow.
    if (count <= 0 || count > stamp.size || r.Left() / kBlockRecordBytes < count)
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
    // The blocks first: the headings are checked against what they count.
    if (!Sound(index, stamp.size))
        return std::nullopt;
    qint64 units = 0;
    for (const TextBlock& b : index.blocks)
        units += b.units;
    const qint64 headingsFrom = r.Offset();
    // Read later, the headings are checked then: a book's tens of thousands
    // are not read before its first page shows.
    if ((later == nullptr && (!ReadHeadings(r, units, &index.headings) || r.Left() != 0)) ||
        SampledChecksum(source, index.blocks) != checksum)
        return std::nullopt;
    // A count alone (or less) holds no heading worth a later read.
    if (later != nullptr && st.st_size - headingsFrom > qint64{sizeof(qint64)})
        *later = std::make_shared<KeptHeadingsFile>(
            std::move(folder), NameFor(stamp), std::move(file), headingsFrom, st.st_size, units);
    return index;
}

void SaveTextIndex(const ByteSource& source, const StoredTextIndex& index) {
    const ByteSource::Stamp& stamp = source.StampAtOpen();
    if ((stamp.inode == 0 && stamp.device == 0) || !Sound(index, stamp.size))
        return;
    const QByteArray checksum = SampledChecksum(source, index.blocks);
    if (checksum.isEmpty())
        return;
    const Fd folder = OpenIndexFolder(Make::Yes);
    if (!folder)
        return;
    Prune(folder.Get());

    QByteArray out(kMagic, sizeof kMagic);
    Put(out, kTextIndexVersion);
    Put(out, stamp.size);
    Put(out, stamp.mtimeNs);
    Put(out, static_cast<qint64>(stamp.inode));
    Put(out, static_cast<qint64>(stamp.device));
    const QByteArray name = index.encoding.toLatin1();
    Put(out, name.size());
    out += name;
    out += checksum;
    Put(out, static_cast<qint64>(index.blocks.size()));
    for (const TextBlock& b : index.blocks) {
        Put(out, b.byteStart);
        Put(out, b.byteLength);
        Put(out, b.units);
        Put(out, b.newlines);
    }
    PutHeadings(out, index.headings);
    // Written whole beside its name, then renamed over the name itself: whatever
    // stood there (a link included) is replaced, and nothing is written through it.
    // The pass's worker and the window's thread may save at once: each its own name.
    static std::atomic<unsigned> serial = 0;
    const std::string saving = kSavingPrefix + std::to_string(getpid()) + '-' +
                               std::to_string(serial.fetch_add(1, std::memory_order_relaxed) + 1);
    const int fd = openat(folder.Get(), saving.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = WriteAll(fd, out);
    if (close(fd) != 0 || !written ||
        renameat(folder.Get(), saving.c_str(), folder.Get(), NameFor(stamp).c_str()) != 0)
        (void)unlinkat(folder.Get(), saving.c_str(), 0);
}

void ClearTextIndexes() {
    const std::string base = CacheBase();
    if (base.empty())
        return;
    const Fd cache(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!cache)
        return;
    const Fd lirabo(openat(cache.Get(), "lirabo", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lirabo || !IsOwnFolder(lirabo.Get(), 0))
        return;
    struct stat st {};
    if (fstatat(lirabo.Get(), "index", &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        (void)unlinkat(lirabo.Get(), "index", 0); // a link: it goes, what it names stays
        return;
    }
    const Fd index(openat(lirabo.Get(), "index", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!index || !IsOwnFolder(index.Get(), 0))
        return;
    RemoveEntries(index.Get(), 0);
    (void)unlinkat(lirabo.Get(), "index", AT_REMOVEDIR);
}

} // namespace lirabo
