/*
 * Adds one path to the desktop's recently-used XBEL file through a cycle of read, merge, read
 * again and replace. AddToRecentlyUsed opens the data folder once and requires that the user owns
 * it and that neither group nor others can write to it. Each attempt reads the file with ReadFile,
 * builds the new document with Merged, then reads the file again. Only when SameFile finds no
 * change is the new document written by Replace into a temporary file that is renamed over the old
 * one. All file access after that goes relative to the folder's descriptor.
 */
#include "platform/RecentlyUsed.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMimeDatabase>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lirabo {
namespace {

const QString kBookmarkNs =
    QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kApplicationName = QStringLiteral("Lirabo");

// Always returns false, and stores the reason only when the caller passed somewhere to put it, so
// each failure can be written as return Fail(...).
bool Fail(QString* why, const QString& reason) {
    if (why != nullptr)
        *why = reason;
    return false;
}

// $XDG_DATA_HOME, or ~/.local/share; empty with no home.
QByteArray DataHome() {
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    // Only absolute values count: a relative XDG_DATA_HOME falls back to HOME, and a relative or
    // unset HOME gives no folder at all.
    if (xdg.startsWith('/'))
        return xdg;
    const QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/'))
        return {};
    return home + "/.local/share";
}

// The file as read: its bytes and what tells a later write by another program.
struct Snapshot {
    bool exists = false;
    QByteArray bytes;
    struct stat st {};
};

// Two missing files match. Existing files must agree on inode, size, nanosecond modification time
// and contents, so a rewrite within the same second or at the same size still shows as a change.
bool SameFile(const Snapshot& a, const Snapshot& b) {
    if (a.exists != b.exists)
        return false;
    return !a.exists || (a.st.st_ino == b.st.st_ino && a.st.st_size == b.st.st_size &&
                         a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec &&
                         a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec && a.bytes == b.bytes);
}

// A missing file counts as success, with exists false and no bytes, and Merged turns that into a
// fresh document.
bool ReadFile(int folder, Snapshot* out, QString* why) {
    *out = Snapshot();
    // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps a FIFO from blocking the
    // open until the S_ISREG check rejects it.
    const int fd =
        openat(folder, "recently-used.xbel", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        return Fail(why, QStringLiteral("recently-used.xbel cannot be read: ") +
                             QString::fromLocal8Bit(std::strerror(errno)));
    }
    out->exists = true;
    bool ok = fstat(fd, &out->st) == 0 && S_ISREG(out->st.st_mode) && out->st.st_uid == geteuid();
    if (!ok) {
        close(fd);
        return Fail(why, QStringLiteral("recently-used.xbel is not a file of your own"));
    }
    // The size is checked against fstat first and again while reading, because the file can grow
    // between the two.
    if (out->st.st_size > kRecentlyUsedMaxBytes) {
        close(fd);
        return Fail(why, QStringLiteral("recently-used.xbel is over 16 MB"));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out->bytes.append(buffer, static_cast<qsizetype>(n));
        if (out->bytes.size() > kRecentlyUsedMaxBytes) {
            ok = false;
            break;
        }
    }
    close(fd);
    return ok ? true : Fail(why, QStringLiteral("recently-used.xbel cannot be read"));
}

// Returns the first of visited, modified and added that parses as an ISO date, or an invalid time
// when none of them does.
QDateTime Stamp(const QDomElement& bookmark) {
    for (const char* name : {"visited", "modified", "added"}) {
        const QDateTime t =
            QDateTime::fromString(bookmark.attribute(QString::fromLatin1(name)), Qt::ISODateWithMs);
        if (t.isValid())
            return t;
    }
    return {};
}

QDomElement ChildNamed(const QDomElement& parent, const QString& name) {
    return parent.firstChildElement(name);
}

QDomElement ChildOrNew(QDomDocument& doc, QDomElement parent, const QString& name) {
    QDomElement child = ChildNamed(parent, name);
    if (child.isNull())
        child = parent.appendChild(doc.createElement(name)).toElement();
    return child;
}

// The document after adding `path`, or empty when the old text does not parse.
QByteArray Merged(const QByteArray& old, const QByteArray& path, QString* why) {
    QDomDocument doc;
    // An empty or all-whitespace file starts a bare xbel root. Any other text must parse and have
    // an xbel root, or nothing is written.
    if (old.trimmed().isEmpty()) {
        doc.setContent(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<xbel version=\"1.0\"/>"));
    } else if (!doc.setContent(old) || doc.documentElement().tagName() != QLatin1String("xbel")) {
        Fail(why, QStringLiteral("recently-used.xbel is not an XBEL file"));
        return {};
    }
    QDomElement root = doc.documentElement();
    // The namespaces are declared on the root when absent, so that the bookmark: and mime:
    // elements added below have their prefixes bound.
    if (!root.hasAttribute(QStringLiteral("xmlns:bookmark")))
        root.setAttribute(QStringLiteral("xmlns:bookmark"), kBookmarkNs);
    if (!root.hasAttribute(QStringLiteral("xmlns:mime")))
        root.setAttribute(QStringLiteral("xmlns:mime"), kMimeNs);

    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QDomElement bookmark;
    std::vector<QDomElement> all;
    for (QDomElement b = root.firstChildElement(QStringLiteral("bookmark")); !b.isNull();
         b = b.nextSiblingElement(QStringLiteral("bookmark"))) {
        const QString href = b.attribute(QStringLiteral("href"));
        if (href.startsWith(QLatin1String("file://")) &&
            QByteArray::fromPercentEncoding(href.mid(7).toUtf8()) == path)
            bookmark = b;
        else
            all.push_back(b);
    }
    if (bookmark.isNull()) {
        bookmark = root.appendChild(doc.createElement(QStringLiteral("bookmark"))).toElement();
        bookmark.setAttribute(QStringLiteral("href"),
                              QString::fromLatin1("file://" + path.toPercentEncoding("/")));
        bookmark.setAttribute(QStringLiteral("added"), now);
    }
    bookmark.setAttribute(QStringLiteral("modified"), now);
    bookmark.setAttribute(QStringLiteral("visited"), now);

    QDomElement metadata;
    QDomElement info = ChildOrNew(doc, bookmark, QStringLiteral("info"));
    for (QDomElement m = info.firstChildElement(QStringLiteral("metadata")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("metadata"))) {
        if (m.attribute(QStringLiteral("owner")) == QLatin1String("http://freedesktop.org"))
            metadata = m;
    }
    if (metadata.isNull()) {
        metadata = info.appendChild(doc.createElement(QStringLiteral("metadata"))).toElement();
        metadata.setAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    }
    QDomElement mime = ChildOrNew(doc, metadata, QStringLiteral("mime:mime-type"));
    // A type already recorded, whether by this program or another, is kept. Otherwise the type is
    // guessed from the file name's extension alone, without reading the file.
    if (!mime.hasAttribute(QStringLiteral("type"))) {
        const QString name = QFile::decodeName(path);
        mime.setAttribute(
            QStringLiteral("type"),
            QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name());
    }
    QDomElement apps = ChildOrNew(doc, metadata, QStringLiteral("bookmark:applications"));
    QDomElement app;
    for (QDomElement a = apps.firstChildElement(QStringLiteral("bookmark:application"));
         !a.isNull(); a = a.nextSiblingElement(QStringLiteral("bookmark:application"))) {
        if (a.attribute(QStringLiteral("name")) == kApplicationName)
            app = a;
    }
    if (app.isNull()) {
        app =
            apps.appendChild(doc.createElement(QStringLiteral("bookmark:application"))).toElement();
        app.setAttribute(QStringLiteral("name"), kApplicationName);
        app.setAttribute(QStringLiteral("exec"), QStringLiteral("'lirabo %f'"));
    }
    app.setAttribute(QStringLiteral("modified"), now);
    // A missing or non-numeric count reads as 0 and a negative one is raised to 0, so the stored
    // count is at least 1.
    app.setAttribute(
        QStringLiteral("count"),
        QString::number(std::max(0, app.attribute(QStringLiteral("count")).toInt()) + 1));

    // The longest unused past the limit go.
    if (static_cast<int>(all.size()) >= kRecentlyUsedMaxBookmarks) {
        // Sorts oldest first by Stamp; the sort is stable, so bookmarks with equal times keep
        // their order in the file.
        std::stable_sort(all.begin(), all.end(), [](const QDomElement& a, const QDomElement& b) {
            return Stamp(a) < Stamp(b);
        });
        // all leaves out this document's bookmark, so pruning keeps 999 others plus this one. For
        // example, with 1005 others, extra is 6.
        const std::size_t extra =
            all.size() - static_cast<std::size_t>(kRecentlyUsedMaxBookmarks - 1);
        for (std::size_t i = 0; i < extra; ++i)
            root.removeChild(all[i]);
    }
    return doc.toByteArray(2);
}

bool Replace(int folder, const QByteArray& folderPath, const QByteArray& bytes, QString* why) {
    // Made by its path, renamed within the folder held open: a folder swapped
    // meanwhile makes the rename fail, never land elsewhere.
    QByteArray temp = folderPath + "/recently-used.xbel.XXXXXX";
    // mkostemp replaces the XXXXXX in temp itself and creates and opens a file under a name that
    // did not exist before.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(why, QStringLiteral("recently-used.xbel cannot be written: ") +
                             QString::fromLocal8Bit(std::strerror(errno)));
    const QByteArray tempName = temp.mid(folderPath.size() + 1);
    bool ok = fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n =
            write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns zero bytes counts as a failure, so the loop cannot spin forever.
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    // The data is flushed to disk before the rename, so the contents are stored before the name
    // moves over to them.
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // A rename replaces what the name is, a link included, never what a link names.
    ok = ok && renameat(folder, tempName.constData(), folder, "recently-used.xbel") == 0;
    if (!ok) {
        // errno is saved before unlinkat can overwrite it, and the temporary file is removed
        // whichever step failed.
        const int error = errno;
        unlinkat(folder, tempName.constData(), 0);
        return Fail(why, QStringLiteral("recently-used.xbel cannot be written: ") +
                             QString::fromLocal8Bit(std::strerror(error)));
    }
    return true;
}

} // namespace

bool AddToRecentlyUsed(const QByteArray& path, QString* why) {
    if (!path.startsWith('/'))
        return Fail(why, QStringLiteral("not an absolute path"));
    const QByteArray home = DataHome();
    if (home.isEmpty())
        return Fail(why, QStringLiteral("no home folder"));
    // The folder is created if it is missing; if that fails, the open below fails and reports it.
    QDir().mkpath(QFile::decodeName(home));
    const int folder = open(home.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Fail(why, QStringLiteral("no data folder"));
    struct stat st {};
    // A temporary file and a rename are made in this folder, so it must belong to the user and not
    // be writable by group or others.
    if (fstat(folder, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        close(folder);
        return Fail(why, QStringLiteral("the data folder is not yours alone"));
    }
    bool done = false;
    // Another program's write between the read and the replace: merged again.
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        Snapshot before;
        if (!ReadFile(folder, &before, why))
            break;
        const QByteArray merged = Merged(before.bytes, path, why);
        if (merged.isEmpty())
            break;
        Snapshot now;
        if (!ReadFile(folder, &now, why))
            break;
        // A change between the two reads throws away this merge, and the next attempt starts again
        // from a fresh read; any error ends the loop instead.
        if (!SameFile(before, now))
            continue;
        done = Replace(folder, home, merged, why);
        if (!done)
            break;
    }
    close(folder);
    // Every other way out of the loop has already set why through Fail, so an empty why here means
    // all three attempts saw the file change.
    if (!done && why != nullptr && why->isEmpty())
        *why = QStringLiteral("recently-used.xbel kept changing");
    return done;
}

} // namespace lirabo
