#include "FileIO.h"
#include "Forms.h"
#include "KlyFormat.h"
#include "LayoutF.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Files that fail in ways no content check can see: a pipe that would never end, a file the
// system will not hand out, a folder no one may write in, a file gone between choosing and
// loading. Each is a clear error naming the file, and nothing is lost.
class TestFileFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unreadableLayoutIsRefused_data();
    void unreadableLayoutIsRefused();
    void pathSwappedForAPipeNeverBlocksTheReader();
    void saveIntoAFolderNoOneMayWriteInFails();
    void layoutRemovedAfterItWasChosenKeepsKeysAndButtons();

private:
    static void Fill(TKeyCollection &keys);
    std::unique_ptr<QTemporaryDir> FDir;
    // A file Qt cannot name, so cannot remove with its folder.
    QByteArray FRawName;
};

void TestFileFaults::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestFileFaults::cleanup()
{
    ClearPendingModals();
    if (!FRawName.isEmpty())
        ::unlink(FRawName.constData());
    FRawName.clear();
}

void TestFileFaults::Fill(TKeyCollection &keys)
{
    for (int i = 0; i < 4; ++i) {
        auto *key = new TKey(ktNormal);
        key->SetLeft(i * 10);
        key->SetTop(i % 2 * 10);
        key->SetKeyCaption(klNormal, QString(QChar('A' + i)));
        keys.AddKey(key);
    }
}

void TestFileFaults::unreadableLayoutIsRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    // Opening a pipe waits for a writer that never comes: it must be refused unopened.
    QTest::newRow("a pipe") << "fifo"
                            << "it is not a regular file";
    // A regular file whose every read fails, for root too.
    QTest::newRow("reads fail") << "unreadable"
                                << "";
    QTest::newRow("a loop of links") << "loop"
                                     << "its symbolic links form a loop";
    // Qt reads these bytes as U+FFFD, and that names another file, which exists too.
    QTest::newRow("a name that is not UTF-8") << "not utf-8"
                                              << "the file name is not valid UTF-8";
}

void TestFileFaults::unreadableLayoutIsRefused()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QString path;
    if (what == "fifo") {
        path = FDir->filePath("pipe.kly");
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (what == "loop") {
        path = FDir->filePath("loop.kly");
        QVERIFY(QFile::link("loop.kly", path));
    } else if (what == "not utf-8") {
        TKeyCollection saved;
        Fill(saved);
        const QByteArray bytes = LayoutToBytes(saved);
        const QByteArray raw = QFile::encodeName(FDir->path()) + "/\xff\xfe.kly";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        FRawName = raw;
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        path = QFile::decodeName(raw);
        QFile other(path); // the file the decoded name stands for
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(bytes);
    } else if (geteuid() == 0) {
        // Root reads past any permission; the process's own memory at address 0 is unmapped,
        // so reading it fails with an I/O error.
        path = QStringLiteral("/proc/self/mem");
    } else {
        path = FDir->filePath("locked.kly");
        TKeyCollection saved;
        Fill(saved);
        saved.SaveToFile(path);
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    }
    TKeyCollection keys;
    Fill(keys);
    const TKey *first = keys.GetItem(0);
    const QByteArray before = LayoutToBytes(keys);
    try {
        keys.LoadFromFile(path);
        QFAIL("the load must fail");
    } catch (const EFileError &e) {
        const QString prefix = QStringLiteral("cannot read layout '%1': ").arg(path);
        QVERIFY2(e.Message().startsWith(prefix) && e.Message().size() > prefix.size(),
                 qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(reason), qPrintable(e.Message()));
    }
    QCOMPARE(LayoutToBytes(keys), before);
    QCOMPARE(keys.GetItem(0), first);
}

void TestFileFaults::pathSwappedForAPipeNeverBlocksTheReader()
{
    TKeyCollection keys;
    Fill(keys);
    const QString layoutFile = FDir->filePath("layout.kly");
    keys.SaveToFile(layoutFile);
    const QByteArray layout = LayoutToBytes(keys);
    const QString path = FDir->filePath("swapped.kly");
    const QByteArray target = QFile::encodeName(path);
    const QByteArray file = QFile::encodeName(layoutFile);
    const QByteArray pipe = QFile::encodeName(FDir->filePath("pipe"));
    const QByteArray spare = QFile::encodeName(FDir->filePath("spare"));
    QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
    QCOMPARE(::link(file.constData(), target.constData()), 0);

    // The path turns from the layout into a pipe and back as fast as renames go. A reader that
    // looked at the path before opening it would now and then open the pipe and wait there.
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (bool toPipe = true; !done; toPipe = !toPipe) {
            ::unlink(spare.constData());
            ::link((toPipe ? pipe : file).constData(), spare.constData());
            ::rename(spare.constData(), target.constData());
            // Lets a reader waiting in the pipe's open go on, so that the test ends either way.
            const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
    });
    int loaded = 0;
    int refused = 0;
    QString wrong;
    for (int i = 0; i < 20000 && wrong.isEmpty(); ++i) {
        try {
            const QByteArray bytes = ReadSmallFile(path, MaxLayoutFileSize, "layout");
            if (bytes == layout)
                ++loaded;
            else
                wrong = QStringLiteral("read %1 bytes that are not the layout").arg(bytes.size());
        } catch (const EFileError &e) {
            if (e.Message().endsWith(QLatin1String("it is not a regular file")))
                ++refused;
            else
                wrong = e.Message();
        }
    }
    done = true;
    swapper.join();
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // The swaps reached the reader both ways.
    QVERIFY(loaded > 0 && refused > 0);
}

void TestFileFaults::saveIntoAFolderNoOneMayWriteInFails()
{
    // No one, root included, makes files in /proc: the folder exists and refuses them.
    const QString path = QStringLiteral("/proc/ovolan-%1.kly").arg(getpid());
    TKeyCollection keys;
    Fill(keys);
    const QByteArray before = LayoutToBytes(keys);
    try {
        keys.SaveToFile(path);
        QFAIL("the save must fail");
    } catch (const EFileError &e) {
        const QString prefix = QStringLiteral("cannot save layout '%1': ").arg(path);
        QVERIFY2(e.Message().startsWith(prefix) && e.Message().size() > prefix.size(),
                 qPrintable(e.Message()));
    }
    QVERIFY(!QFile::exists(path));
    QCOMPARE(LayoutToBytes(keys), before);
}

void TestFileFaults::layoutRemovedAfterItWasChosenKeepsKeysAndButtons()
{
    const QString chosen = FDir->filePath("chosen.kly");
    {
        TKeyCollection other;
        other.AddKey(new TKey(ktEnter));
        other.SaveToFile(chosen);
    }
    TKeyCollection keys;
    Fill(keys);
    TKeyCollection before;
    before.Assign(keys);
    auto form = std::make_unique<TLayoutForm>(nullptr, &keys);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // The dialog accepts the file, which exists then, and it is gone before the load reads it.
    AnswerModal([chosen](QWidget *window) {
        auto *dialog = qobject_cast<QFileDialog *>(window);
        auto *edit =
            dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) {
            qWarning("expected the open dialog, got %s", qPrintable(window->objectName()));
            return;
        }
        edit->setText(chosen);
        QTest::keyClick(edit, Qt::Key_Return);
        QFile::remove(chosen);
    });
    QTest::mouseClick(form->LoadLayoutBtn, Qt::LeftButton);
    QVERIFY(AllModalsAnswered());

    const QString error = Application()->LastExceptionMessage();
    QVERIFY2(error.startsWith(QStringLiteral("cannot read layout '%1': ").arg(chosen)) &&
                 error.contains("does not exist"),
             qPrintable(error));
    QVERIFY(form->isVisible());
    QCOMPARE(keys.GetCount(), before.GetCount());
    for (int i = 0; i < keys.GetCount(); ++i) {
        const TKey *key = keys.GetItem(i);
        QVERIFY(key->SameFields(*before.GetItem(i)));
        // Every key is shown again, on a button of its own in the window.
        QVERIFY(key->Control && key->Control->Key == key);
        QCOMPARE(key->Control->GetParent(), form->LayoutPanel);
        QVERIFY(key->Control->GetVisible());
    }
    QCOMPARE(form->LayoutPanel->findChildren<TKeyControl *>().size(), keys.GetCount());
}

OVOLAN_TEST_MAIN(TestFileFaults)
#include "tst_filefaults.moc"
