// Opening without a drag: 打开… (Ctrl+O) and a file named on the command line
// open as a drop of the file would, and go into the desktop's recently used
// files, which are merged into and never written through a link.
#include "platform/OpenDialog.h"
#include "platform/RecentlyUsed.h"
#include "tests/app/ReaderFixture.h"

#include <QDomDocument>
#include <QMenu>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using lirabo::test::ReaderFixture;
using lirabo::test::ScopedEnv;

namespace {

// Gives the file's bytes, or the marker "(no file)" when it cannot be opened, so a comparison with
// expected bytes fails visibly instead of matching an empty file.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

// The recently used files' bookmarks: href → Lirabo's count of uses (0 for another program's).
QMap<QString, int> Bookmarks(const QByteArray& xbel) {
    QMap<QString, int> found;
    QDomDocument doc;
    // XML that does not parse yields a one-entry map with the count -1, which no expected map in
    // these tests can equal, so the failure shows the reason.
    if (!doc.setContent(xbel))
        return {{QStringLiteral("(does not parse)"), -1}};
    // Only direct bookmark children of the root are walked; the elementsByTagName call below
    // searches all of a bookmark's descendants, so application records nested under info and
    // metadata are still found.
    for (QDomElement b = doc.documentElement().firstChildElement(QStringLiteral("bookmark"));
         !b.isNull(); b = b.nextSiblingElement(QStringLiteral("bookmark"))) {
        int count = 0;
        const QDomNodeList apps = b.elementsByTagName(QStringLiteral("bookmark:application"));
        for (int i = 0; i < apps.size(); ++i) {
            // Only a record named Lirabo sets the count, and a later one of that name overwrites
            // an earlier; a bookmark with none keeps 0.
            if (apps.at(i).toElement().attribute(QStringLiteral("name")) == QLatin1String("Lirabo"))
                count = apps.at(i).toElement().attribute(QStringLiteral("count")).toInt();
        }
        // insert replaces an entry with the same href, so a repeated href is counted once, with
        // its last bookmark's count.
        found.insert(b.attribute(QStringLiteral("href")), count);
    }
    return found;
}

QString Href(const QString& path) {
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

class OpenDocument : public ReaderFixture {
protected:
    void SetUp() override {
        ReaderFixture::SetUp();
        // Every open dialog in this fixture's tests goes through this hook: it records the folder
        // the dialog would start in and returns answer unchanged, so each test chooses the file or
        // a cancel beforehand.
        lirabo::SetOpenDialogHook([this](const QString& folder) {
            asked.append(folder);
            return answer;
        });
    }
    void TearDown() override {
        // The hook is cleared before the base teardown so no later test reaches a lambda that
        // captures this destroyed fixture.
        lirabo::SetOpenDialogHook({});
        ReaderFixture::TearDown();
    }
    void CtrlO() {
        // The window is made active first so the Ctrl+O shortcut reaches it; the ASSERT inside
        // this helper ends only the helper, not the calling test.
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        QTest::keyClick(Form1->RichEdit1, Qt::Key_O, Qt::ControlModifier);
    }
    [[nodiscard]] QString Xbel() const { return dir.File("data/recently-used.xbel"); }

    QByteArray answer; // the file the dialog chooses, empty for cancel
    QStringList asked; // the folder the dialog started in, each time it was asked
};

TEST_F(OpenDocument, CtrlOOpensTheChosenFileAsADropWould) {
    ASSERT_TRUE(QDir().mkpath(dir.File("books")));
    const QString a = dir.Write("books/a.txt", "第一章\n");
    const QString b = WriteNovel("books/b.txt");
    Start();
    // The answer is the file name in the local 8-bit encoding, as the dialog hook returns bytes.
    answer = QFile::encodeName(a);
    CtrlO();
    EXPECT_EQ(Caption(), a);
    EXPECT_EQ(Shown(), QStringLiteral("第一章\n"));
    // The history holds only a, at place 0.
    EXPECT_EQ(Settings(), HistoryText(a.toUtf8() + ";", "0;", 0));
    EXPECT_TRUE(Form1->RichEdit1->hasFocus()) << "the keys read the opened document";

    // A cancelled dialog changes nothing; the dialog starts in the document's folder.
    answer.clear();
    CtrlO();
    EXPECT_EQ(Caption(), a);
    // Two dialogs so far: the first started in the home folder since nothing was open, the second
    // in the folder of the open document a.
    EXPECT_EQ(asked, QStringList({QDir::homePath(), dir.File("books")}));

    // A second document, then the first again: at its place, as a drop reopens it.
    answer = QFile::encodeName(b);
    CtrlO();
    Form1->RichEdit1->SetReadingPosition(50000);
    // The place is read back after setting it, since the stored position may differ from the 50000
    // asked for.
    const qint32 place = Form1->RichEdit1->ReadingPosition();
    answer = QFile::encodeName(a);
    CtrlO();
    answer = QFile::encodeName(b);
    CtrlO();
    EXPECT_EQ(Form1->RichEdit1->ReadingPosition(), place);
    // a and b were each opened twice but the history keeps one entry per file; the cancelled
    // dialog adds no use, so each bookmark's count is 2.
    EXPECT_EQ(History.RealCount(), 2);
    EXPECT_EQ(Bookmarks(ReadAll(Xbel())), (QMap<QString, int>{{Href(a), 2}, {Href(b), 2}}));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(Xbel()).constData(), &st), 0);
    // The xbel is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(OpenDocument, AFileOnTheCommandLineIsTakenAsADropOfIt) {
    const QString a = dir.Write("a.txt", "a\n");
    Start();
    {
        // Relative to the working folder, "." and ".." taken out as a file manager would.
        struct Cwd {
            QString old = QDir::currentPath();
            ~Cwd() { QDir::setCurrent(old); }
        } cwd;
        ASSERT_TRUE(QDir::setCurrent(dir.Path()));
        // sub is created so the given path also resolves on disk to a.txt.
        ASSERT_TRUE(QDir().mkpath(dir.File("sub")));
        Form1->OpenGiven({"./sub/../a.txt"});
    }
    EXPECT_EQ(Caption(), a);
    EXPECT_EQ(Settings(), HistoryText(a.toUtf8() + ";", "0;", 0));
    EXPECT_EQ(Bookmarks(ReadAll(Xbel())).keys(), QStringList{Href(a)});

    // A file that cannot be opened: the drop's own box, and not a recently used file.
    const QString missing = dir.File("missing.txt");
    Form1->OpenGiven({QFile::encodeName(missing)});
    // The missing file gives the same error box a drop of it would.
    EXPECT_EQ(errors, QStringList{OpenError(missing, ENOENT)});
    // A name holding a newline is refused with a message naming the line break, and neither
    // failure adds a bookmark.
    Form1->OpenGiven({QFile::encodeName(dir.File("line\nbreak.txt"))});
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].contains(QStringLiteral("line break"))) << errors[1].toStdString();
    EXPECT_EQ(Bookmarks(ReadAll(Xbel())).keys(), QStringList{Href(a)});
}

class RecentlyUsed : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the recently used file at the test folder's data directory; the optional lets it
        // be set here and dropped with the fixture.
        dataHome.emplace("XDG_DATA_HOME", QFile::encodeName(dir.File("data")).constData());
        QDir().mkpath(dir.File("data"));
    }
    [[nodiscard]] QString Xbel() const { return dir.File("data/recently-used.xbel"); }
    lirabo::test::ReaderFolder dir;
    std::optional<ScopedEnv> dataHome;
};

TEST_F(RecentlyUsed, MergesIntoWhatOtherProgramsWrote) {
    const QByteArray other =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xbel version=\"1.0\" "
        "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""
        " xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <bookmark href=\"file:///home/ann/photo.png\" added=\"2026-01-01T10:00:00Z\""
        " modified=\"2026-01-01T10:00:00Z\" visited=\"2026-01-01T10:00:00Z\">\n"
        "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"image/png\"/>"
        "<bookmark:applications><bookmark:application name=\"Viewer\" exec=\"'viewer %u'\""
        " modified=\"2026-01-01T10:00:00Z\" "
        "count=\"3\"/></bookmark:applications></metadata></info>\n"
        "  </bookmark>\n"
        "  <bookmark href=\"file:///home/ann/my%20book.txt\" added=\"2026-02-01T10:00:00Z\""
        " modified=\"2026-02-01T10:00:00Z\" visited=\"2026-02-01T10:00:00Z\">\n"
        "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
        "<bookmark:applications><bookmark:application name=\"Editor\" exec=\"'editor %u'\""
        " modified=\"2026-02-01T10:00:00Z\" "
        "count=\"1\"/></bookmark:applications></metadata></info>\n"
        "  </bookmark>\n"
        "</xbel>\n";
    dir.Write("data/recently-used.xbel", other);
    ASSERT_TRUE(lirabo::AddToRecentlyUsed("/home/ann/my book.txt"));
    // The second path is given as UTF-8 bytes; its href below shows them percent-encoded.
    ASSERT_TRUE(lirabo::AddToRecentlyUsed("/home/ann/\xE5\xB0\x8F\xE8\xAF\xB4.rtf"));
    const QByteArray merged = ReadAll(Xbel());
    // The photo has no Lirabo record, so it stays at 0; the book already bookmarked by Editor
    // gains a Lirabo count of 1 beside Editor's own record.
    EXPECT_EQ(Bookmarks(merged),
              (QMap<QString, int>{{QStringLiteral("file:///home/ann/photo.png"), 0},
                                  {QStringLiteral("file:///home/ann/my%20book.txt"), 1},
                                  {QStringLiteral("file:///home/ann/%E5%B0%8F%E8%AF%B4.rtf"), 1}}));
    EXPECT_TRUE(merged.contains("name=\"Viewer\"") && merged.contains("name=\"Editor\""))
        << "other programs' records stay";
    // The existing bookmark's added time is kept when Lirabo's use is merged in.
    EXPECT_TRUE(merged.contains("added=\"2026-02-01T10:00:00Z\"")) << "the first use stays";
    // Either MIME type for RTF is accepted.
    EXPECT_TRUE(merged.contains("type=\"text/rtf\"") ||
                merged.contains("type=\"application/rtf\""));
    QDir folder(dir.File("data"));
    // Hidden files are listed too, so a leftover dot-named temporary file would also fail this
    // check.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{"recently-used.xbel"})
        << "no temporary file left";
}

TEST_F(RecentlyUsed, WhatItCannotMergeIsLeftAsItIs) {
    const QString target = dir.Write("elsewhere.xbel", "<xbel version=\"1.0\"/>");
    struct Case {
        const char* what;
        std::function<void()> make;
        QString kept; // the file whose bytes must stay
        QByteArray bytes;
    };
    // Each case leaves an xbel that must not be merged; for the FIFO no bytes are compared, as
    // kept is empty.
    const Case cases[] = {
        {"a link", [&] { QFile::link(target, Xbel()); }, target, "<xbel version=\"1.0\"/>"},
        {"junk", [&] { dir.Write("data/recently-used.xbel", "<xbel><bookmark"); }, Xbel(),
         "<xbel><bookmark"},
        {"another format", [&] { dir.Write("data/recently-used.xbel", "<html/>"); }, Xbel(),
         "<html/>"},
        {"a FIFO", [&] { mkfifo(QFile::encodeName(Xbel()).constData(), 0600); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no xbel, which the link case needs since the link is made at that
        // name.
        QFile::remove(Xbel());
        c.make();
        QString why;
        EXPECT_FALSE(lirabo::AddToRecentlyUsed("/home/ann/a.txt", &why));
        // A refusal must come with a reason.
        EXPECT_FALSE(why.isEmpty());
        if (!c.kept.isEmpty()) {
            EXPECT_EQ(ReadAll(c.kept), c.bytes);
        }
    }
    QFile::remove(Xbel());
    // Too large to read: over 16 MB of one comment.
    dir.Write("data/recently-used.xbel",
              "<xbel>" + QByteArray(static_cast<qsizetype>(lirabo::kRecentlyUsedMaxBytes), ' ') +
                  "</xbel>");
    EXPECT_FALSE(lirabo::AddToRecentlyUsed("/home/ann/a.txt"));
    // "<xbel>" is 6 bytes and "</xbel>" 7, so the size must still be the limit plus 13: the
    // oversized file was left untouched.
    EXPECT_EQ(QFileInfo(Xbel()).size(), lirabo::kRecentlyUsedMaxBytes + 13);
}

TEST_F(RecentlyUsed, PastTheLimitTheLongestUnusedGo) {
    QByteArray many = "<xbel version=\"1.0\">\n";
    // Exactly the limit of bookmarks, each visited one second after the one before from
    // 2020-01-01T00:00:00Z, so bookmark 0 is the longest unused.
    for (int i = 0; i < lirabo::kRecentlyUsedMaxBookmarks; ++i) {
        // The first ones are the oldest.
        const QByteArray when = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)
                                    .addSecs(i)
                                    .toString(Qt::ISODate)
                                    .toLatin1();
        many += "<bookmark href=\"file:///d/" + QByteArray::number(i) + ".txt\" visited=\"" + when +
                "\"/>\n";
    }
    dir.Write("data/recently-used.xbel", many + "</xbel>\n");
    // Adding one more goes one over the limit, so exactly one bookmark, the oldest (0.txt), must
    // go and the count stays at the limit.
    ASSERT_TRUE(lirabo::AddToRecentlyUsed("/d/new.txt"));
    const QMap<QString, int> kept = Bookmarks(ReadAll(Xbel()));
    EXPECT_EQ(kept.size(), lirabo::kRecentlyUsedMaxBookmarks);
    EXPECT_FALSE(kept.contains(QStringLiteral("file:///d/0.txt")));
    EXPECT_TRUE(kept.contains(QStringLiteral("file:///d/1.txt")));
    EXPECT_TRUE(kept.contains(QStringLiteral("file:///d/new.txt")));
}

} // namespace
