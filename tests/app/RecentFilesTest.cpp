#include "platform/TImageList.h"
#include "tests/app/ReaderFixture.h"

#include <QListWidget>
#include <QTest>
#include <cstdio>

using lirabo::test::ReaderFixture;

namespace {

class RecentFiles : public ReaderFixture {
protected:
    QListWidget* List() const { return Form2->ListView1; }
    QStringList Captions() const {
        QStringList out;
        for (int i = 0; i < List()->count(); ++i)
            out << List()->item(i)->text();
        return out;
    }
    // A double click as the window system delivers it: press, release, press,
    // double click, release.
    void DoubleClick(int row) {
        QListWidgetItem* item = List()->item(row);
        List()->setCurrentItem(item);
        List()->doItemsLayout(); // icon mode lays items out lazily
        QWidget* vp = List()->viewport();
        const QPoint at = List()->visualItemRect(item).center();
        QTest::mousePress(vp, Qt::LeftButton, {}, at);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
        QTest::mousePress(vp, Qt::LeftButton, {}, at);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), vp->mapToGlobal(QPointF(at)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &dbl);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    }
};

TEST_F(RecentFiles, ListsEveryDocumentByItsFullPath) {
    const QString a = dir.Write("a.txt", "a\n");
    const QString b = dir.Write("b.txt", "b\n");
    Start();
    Form1->N2->trigger();
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_TRUE(Captions().isEmpty()) << "an empty history shows an empty list";
    EXPECT_EQ(Form2->windowTitle(), QStringLiteral("最近浏览"));
    EXPECT_EQ(Form2->size(), QSize(371, 327));
    EXPECT_FALSE(Form2->isModal());
    EXPECT_EQ(Form2->ImageList1->objectName(), "ImageList1");
    EXPECT_EQ(List()->iconSize(), QSize(32, 32));

    Drop({a});
    Drop({b});
    EXPECT_TRUE(Captions().isEmpty()) << "the open list does not follow drops";
    Form2->close();
    EXPECT_FALSE(Form2->isVisible());
    Form1->N2->trigger();
    EXPECT_EQ(Captions(), (QStringList{a, b}));
    EXPECT_FALSE(List()->item(0)->icon().isNull());
}

TEST_F(RecentFiles, DoubleClickReopensAndKeepsThePlaceOfTheDocumentLeft) {
    const QString novel = WriteNovel("novel.txt");
    const QString b = dir.Write("b.txt", "b\n");
    Start();
    Drop({novel});
    Drop({b});
    Drop({novel});
    Form1->N2->trigger();
    Form1->RichEdit1->SetReadingPosition(60000);
    const qint32 place = Form1->RichEdit1->ReadingPosition();

    DoubleClick(1);
    EXPECT_EQ(Caption(), b);
    EXPECT_EQ(History.CurrentIndex, 1);
    EXPECT_TRUE(Form2->isVisible()) << "the dialog stays open";
    DoubleClick(0);
    EXPECT_EQ(Caption(), novel);
    EXPECT_EQ(Form1->RichEdit1->ReadingPosition(), place);
}

// A failed switch from the dialog leaves the shown document the one being
// read: its later reading is stored under its own entry, never the failed one's.
TEST_F(RecentFiles, AFailedReopenKeepsReadingTheShownDocument) {
    const QString a = dir.Write("a.txt", "a\n");
    const QString gone = dir.File("gone.txt");
    const QString novel = WriteNovel("novel.txt");
    WriteSettings(HistoryText((a + ";" + gone + ";" + novel + ";").toUtf8(), "0;777;0;", 2));
    Start();
    ASSERT_EQ(Caption(), novel);
    QString captionDuringBox;
    lirabo::SetErrorBoxHook([&](const QString&, const QString& text) {
        errors.append(text);
        captionDuringBox = Caption();
    });
    Form1->N2->trigger();
    Form1->RichEdit1->SetReadingPosition(60000);
    DoubleClick(1);
    EXPECT_EQ(errors, QStringList{OpenError(gone, ENOENT)});
    EXPECT_EQ(captionDuringBox, gone) << "the box tells which document failed";
    EXPECT_EQ(Caption(), novel) << "and then the caption names the shown one again";
    EXPECT_EQ(History.CurrentIndex, 2);
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("第0段")));
    EXPECT_TRUE(Form2->isVisible()) << "the reader goes on";

    Form1->RichEdit1->SetReadingPosition(90000); // reading on after the failure
    const qint32 place = Form1->RichEdit1->ReadingPosition();
    ASSERT_TRUE(Close());
    EXPECT_EQ(Settings(), HistoryText((a + ";" + gone + ";" + novel + ";").toUtf8(),
                                      "0;777;" + QByteArray::number(place) + ";", 2));
}

// A name spelt in the locale's encoding (GB18030 bytes under a GB18030 locale)
// is kept as its bytes and reads right in the caption, the list and the error box.
TEST_F(RecentFiles, NamesInTheLocalesEncodingReadRight) {
    const QString name = QStringLiteral("第一章.txt");
    const std::string path = dir.Path().toStdString() + "/" + lirabo::test::ToLocale(name);
    if (path.find('\x01') != std::string::npos)
        GTEST_SKIP() << "the locale cannot spell " << name.toStdString();
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("text\n", file);
    std::fclose(file);
    const QString shown = dir.Path() + "/" + name;

    Start();
    DropUris("file://" + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n");
    EXPECT_EQ(History.HistoryFiles.Get(0), path) << "the history keeps the name's bytes";
    EXPECT_EQ(Caption(), shown);
    EXPECT_EQ(Shown(), "text\n");
    Form1->N2->trigger();
    EXPECT_EQ(Captions(), QStringList{shown});

    std::remove(path.c_str());
    DoubleClick(0);
    EXPECT_EQ(errors, QStringList{OpenError(shown, ENOENT)});
}

TEST_F(RecentFiles, NothingSelectedOrAnEntryNoLongerThereOpensNothing) {
    const QString a = dir.Write("a.txt", "a\n");
    Start();
    Drop({a});
    Form1->N2->trigger();
    Form2->ListView1DblClick();
    EXPECT_EQ(History.CurrentIndex, 0);

    Form1->N5->trigger(); // the open list still shows the cleared entry
    Form1->setWindowTitle("unchanged");
    DoubleClick(0);
    EXPECT_EQ(History.CurrentIndex, 0);
    EXPECT_EQ(Caption(), "unchanged");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RecentFiles, EditingACaptionLeavesTheHistory) {
    const QString a = dir.Write("a.txt", "a\n");
    Start();
    Drop({a});
    Form1->N2->trigger();
    EXPECT_TRUE(List()->item(0)->flags() & Qt::ItemIsEditable);
    List()->item(0)->setText("renamed");
    EXPECT_EQ(History.HistoryFiles.Get(0), a.toStdString());
}

} // namespace

// Another window cleared the history and read a new document while this
// window's dialog was open: this window's next save brings that in, and the
// dialog, whose entries moved, is filled again, so the double click opens
// what the list shows.
TEST_F(RecentFiles, AnOpenListFollowsEntriesMovedByAnotherWindow) {
    const QString a = dir.Write("a.txt", "a\n");
    const QString b = dir.Write("b.txt", "b\n");
    const QString c = dir.Write("c.txt", "c\n");
    Start();
    Drop({a});
    Drop({b});
    Form1->N2->trigger();
    ASSERT_EQ(Captions(), (QStringList{a, b}));

    WriteSettings(HistoryText(c.toUtf8() + ";", "0;", 0)); // the other window's save
    Drop({a}); // one save: the other window's entries, then the one dropped
    EXPECT_EQ(Captions(), (QStringList{c, a}));
    EXPECT_EQ(Settings(), HistoryText((c + ";" + a + ";").toUtf8(), "0;0;", -1));
    DoubleClick(0);
    EXPECT_EQ(Caption(), c);
    EXPECT_EQ(Shown(), "c\n");
}
