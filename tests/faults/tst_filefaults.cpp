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
    void saveIntoAFolderNoOneMayWriteInFails();
    void layoutRemovedAfterItWasChosenKeepsKeysAndButtons();

private:
    static void Fill(TKeyCollection &keys);
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestFileFaults::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestFileFaults::cleanup()
{
    ClearPendingModals();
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
}

void TestFileFaults::unreadableLayoutIsRefused()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QString path;
    if (what == "fifo") {
        path = FDir->filePath("pipe.kly");
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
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
        QCOMPARE(key->Control->parentWidget(), form->LayoutPanel);
        QVERIFY(key->Control->isVisible());
    }
    QCOMPARE(form->LayoutPanel->findChildren<TKeyControl *>().size(), keys.GetCount());
}

OVOLAN_TEST_MAIN(TestFileFaults)
#include "tst_filefaults.moc"
