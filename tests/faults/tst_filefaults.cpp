#include "DesignSurface.h"
#include "FileIO.h"
#include "FormFile.h"
#include "Forms.h"
#include "KlyFormat.h"
#include "LayoutF.h"
#include "LayoutTestKit.h"
#include "MainWindow.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <thread>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
    void privateLayoutIsNeverReadableByOthersWhileSaved();
    void saveUnderAFileSizeLimitFailsWithoutTheSignal();
    void longestNameSaves_data();
    void longestNameSaves();
    void writableFileInAReadOnlyFolderSaysSo();
    void saveOverAFileChangedOnDiskAsks_data();
    void saveOverAFileChangedOnDiskAsks();

private:
    static void Fill(TKeyCollection &keys);
    QByteArray ReadAll(const QString &name) const;
    QStringList Entries() const;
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

QByteArray TestFileFaults::ReadAll(const QString &name) const
{
    QFile file(FDir->filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList TestFileFaults::Entries() const
{
    return QDir(FDir->path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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

    const QString error = Application()->GetLastExceptionMessage();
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

void TestFileFaults::privateLayoutIsNeverReadableByOthersWhileSaved()
{
    // kly saves over a private layout with every chmod and unlink refused, so the temporary
    // file stays behind with the mode it was made with, which others could have opened.
    const QString target = FDir->filePath("private.kly");
    TKeyCollection old;
    Fill(old);
    old.SaveToFile(target);
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    const QByteArray oldBytes = ReadAll("private.kly");
    QFile raw(FDir->filePath("keys.json"));
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write(R"([["Q", "W"]])");
    raw.close();

    QProcess kly;
    kly.setWorkingDirectory(FDir->path());
    kly.setChildProcessModifier([] {
        ::umask(0);
        static sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmod, 3, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unlink, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unlinkat, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        };
        static sock_fprog program{sizeof filter / sizeof filter[0], filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(99);
    });
    kly.start(QStringLiteral(KLY_PROGRAM), {"import", "keys.json", "-o", "private.kly"});
    QVERIFY(kly.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(kly.readAllStandardError());
    if (kly.exitCode() == 99)
        QSKIP("this system lets no process filter its own system calls (seccomp)");
    QVERIFY2(kly.exitCode() == 1 && err.contains("cannot save layout 'private.kly'"),
             qPrintable(err));
    QCOMPARE(ReadAll("private.kly"), oldBytes);
    QStringList left = Entries();
    left.removeAll("private.kly");
    left.removeAll("keys.json");
    QCOMPARE(left.size(), 1);
    struct stat temporary;
    QCOMPARE(::stat(QFile::encodeName(FDir->filePath(left.first())).constData(), &temporary), 0);
    QVERIFY2((temporary.st_mode & 0777 & ~0600) == 0,
             qPrintable(QString::number(temporary.st_mode & 0777, 8)));
    QCOMPARE(::unlink(QFile::encodeName(FDir->filePath(left.first())).constData()), 0);
}

void TestFileFaults::saveUnderAFileSizeLimitFailsWithoutTheSignal()
{
    const QString target = FDir->filePath("limited.kly");
    TKeyCollection small;
    Fill(small);
    small.SaveToFile(target);
    const QByteArray oldBytes = ReadAll("limited.kly");
    TKeyCollection large;
    for (int i = 0; i < 2000; ++i)
        large.AddKey(new TKey);

    // As Qt Designer or any other program leaves it: SIGXFSZ at its default, which kills.
    struct sigaction before;
    QCOMPARE(::sigaction(SIGXFSZ, nullptr, &before), 0);
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    limit.rlim_cur = 16384;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    QString message;
    try {
        large.SaveToFile(target);
    } catch (const EFileError &e) {
        message = e.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    struct sigaction after;
    QCOMPARE(::sigaction(SIGXFSZ, nullptr, &after), 0);
    ::sigaction(SIGXFSZ, &before, nullptr);
    sigset_t mask, pending;
    QCOMPARE(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    QCOMPARE(::sigpending(&pending), 0);

    QCOMPARE(message, QStringLiteral("cannot save layout '%1': File too large").arg(target));
    QVERIFY(after.sa_handler == SIG_DFL);
    QVERIFY(!sigismember(&mask, SIGXFSZ));
    QVERIFY(!sigismember(&pending, SIGXFSZ));
    QCOMPARE(ReadAll("limited.kly"), oldBytes);
    QCOMPARE(Entries(), QStringList({"limited.kly"}));
}

void TestFileFaults::longestNameSaves_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("255 ASCII bytes") << QString(251, 'n') + ".kly";
    // Two bytes each, so a name cut at a fixed length would end inside a character.
    QTest::newRow("255 bytes of two-byte letters") << QString(125, QChar(0xE9)) + "x.kly";
    QTest::newRow("one letter") << QStringLiteral("k");
}

void TestFileFaults::longestNameSaves()
{
    QFETCH(QString, name);
    const QString path = FDir->filePath(name);
    TKeyCollection keys;
    Fill(keys);
    // Once as a new file, once over the old one.
    for (int round = 0; round < 2; ++round) {
        keys.GetItem(0)->SetKeyCaption(klNormal, QString::number(round));
        keys.SaveToFile(path);
        TKeyCollection loaded;
        loaded.LoadFromFile(path);
        QCOMPARE(LayoutToBytes(loaded), LayoutToBytes(keys));
    }
    QCOMPARE(Entries(), QStringList({name}));
}

void TestFileFaults::writableFileInAReadOnlyFolderSaysSo()
{
    // kly saves, as someone who may write the file but not its folder: root writes anywhere, so
    // under root kly runs as nobody.
    const bool root = ::geteuid() == 0;
    QVERIFY(QDir(FDir->path()).mkdir("shut"));
    const QString folder = FDir->filePath("shut");
    const QString target = folder + "/keys.kly";
    TKeyCollection old;
    Fill(old);
    old.SaveToFile(target);
    const QByteArray oldBytes = ReadAll("shut/keys.kly");
    QFile raw(FDir->filePath("keys.json"));
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write(R"([["Q"]])");
    raw.close();
    const QByteArray file = QFile::encodeName(target);
    QCOMPARE(::chmod(file.constData(), 0666), 0);
    if (root)
        QCOMPARE(::chown(file.constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(FDir->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    // Nobody may not reach the build's own folder (a checkout in a folder of root's alone, as
    // mktemp -d makes): kly and the libraries beside it run from a copy in the test's folder.
    QString program = QStringLiteral(KLY_PROGRAM);
    if (root) {
        const QString bin = FDir->filePath("bin");
        QVERIFY(QDir().mkdir(bin));
        const QDir built = QFileInfo(program).absoluteDir();
        for (const QFileInfo &file : built.entryInfoList({"kly", "lib*.so.?"}, QDir::Files))
            QVERIFY(QFile::copy(file.absoluteFilePath(), bin + u'/' + file.fileName()));
        program = bin + QStringLiteral("/kly");
    }
    QProcess kly;
    kly.setWorkingDirectory(FDir->path());
    if (root) {
        kly.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
    }
    kly.start(program, {"import", "keys.json", "-o", "shut/keys.kly"});
    QVERIFY(kly.waitForFinished(60000));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const QString err = QString::fromLocal8Bit(kly.readAllStandardError());
    QVERIFY2(kly.exitCode() != 99, "root could not become nobody");
    QVERIFY2(kly.exitCode() == 1 &&
                 err.contains(QStringLiteral("cannot save layout 'shut/keys.kly': the folder '%1' "
                                             "is read-only, so the file cannot be replaced safely")
                                  .arg(folder)),
             qPrintable(err));
    QCOMPARE(ReadAll("shut/keys.kly"), oldBytes);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"keys.kly"}));
}

// Answers the save dialog with `path`, a file that exists, and the dialog's own question whether
// to replace it with Yes. Enter goes after the answer returns: the question runs its own loop.
static void AnswerSaveOver(const QString &path)
{
    AnswerModal([path](QWidget *window) {
        auto *edit = window->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            qWarning("expected the save dialog, got %s", qPrintable(window->objectName()));
            return;
        }
        edit->setText(path);
        QMetaObject::invokeMethod(
            edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); }, Qt::QueuedConnection);
    });
    AnswerModal([](QWidget *box) {
        if (auto *question = qobject_cast<QMessageBox *>(box))
            question->button(QMessageBox::Yes)->click();
        else
            qWarning("expected the question whether to replace, got %s",
                     qPrintable(box->objectName()));
    });
}

void TestFileFaults::saveOverAFileChangedOnDiskAsks_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("change");
    // The button the question is answered with; empty where no question may come.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("overwritten");
    for (const char *editor : {"designer", "layout"}) {
        const QString yes = editor == QLatin1String("designer") ? "OverwriteButton" : "YesButton";
        const QString no = editor == QLatin1String("designer") ? "CancelButton" : "NoButton";
        QTest::addRow("%s, unchanged", editor) << editor << "none"
                                               << "" << true;
        QTest::addRow("%s, grown, overwrite", editor) << editor << "grown" << yes << true;
        QTest::addRow("%s, grown, keep theirs", editor) << editor << "grown" << no << false;
        QTest::addRow("%s, rewritten later, keep theirs", editor)
            << editor << "rewritten later" << no << false;
        // Same size and time, another file: only the inode tells.
        QTest::addRow("%s, replaced alike, keep theirs", editor)
            << editor << "replaced alike" << no << false;
    }
}

void TestFileFaults::saveOverAFileChangedOnDiskAsks()
{
    QFETCH(QString, editor);
    QFETCH(QString, change);
    QFETCH(QString, answer);
    QFETCH(bool, overwritten);
    const bool designer = editor == QLatin1String("designer");
    const QString path = FDir->filePath(designer ? "form.json" : "keys.kly");
    TKeyCollection keys;
    Fill(keys);
    if (designer) {
        DesignSurface form;
        WriteFormFile(path, form);
    } else {
        keys.SaveToFile(path);
    }
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<TLayoutForm> layout;
    if (designer) {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(window->OpenFile(path));
    } else {
        layout = OpenLayout(keys);
        AnswerFileDialog(path);
        QTest::mouseClick(layout->LoadLayoutBtn, Qt::LeftButton);
        QVERIFY(AllModalsAnswered());
    }
    const QByteArray ours = designer ? FormToJson(*window->Form()) : LayoutToBytes(keys);

    // Someone else's change: a byte longer, or of the same size at a later time, or the same
    // size and time in another file.
    const QByteArray before = ReadAll(QFileInfo(path).fileName());
    QByteArray theirs = before;
    if (change == "grown")
        theirs += ' ';
    else if (change != "none")
        theirs[theirs.size() - 1] = theirs.endsWith(' ') ? '\n' : ' ';
    const QByteArray pathName = QFile::encodeName(path);
    struct stat seen;
    QCOMPARE(::stat(pathName.constData(), &seen), 0);
    if (change != "none") {
        const QString other = change == "replaced alike" ? path + ".new" : path;
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(theirs), theirs.size());
        file.close();
        timespec times[2] = {seen.st_atim, seen.st_mtim};
        if (change == "rewritten later")
            times[1].tv_sec += 1;
        if (change != "grown")
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
        if (other != path) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(other, path));
        }
    }
    if (!designer)
        AnswerSaveOver(path);
    QString asked;
    AnswerModal([&asked, answer](QWidget *box) {
        asked = box->objectName();
        for (const QLabel *label : box->findChildren<QLabel *>())
            asked += ' ' + label->text();
        ClickButton(box, answer.isEmpty() ? QStringLiteral("CancelButton") : answer);
    });
    if (designer)
        window->findChild<QAction *>(QStringLiteral("SaveAction"))->trigger();
    else
        QTest::mouseClick(layout->SaveLayoutBtn, Qt::LeftButton);
    if (answer.isEmpty()) {
        QVERIFY2(asked.isEmpty(), qPrintable(asked));
        ClearPendingModals();
    } else {
        QVERIFY(AllModalsAnswered());
        QVERIFY2(asked.contains("has changed on disk since it was"), qPrintable(asked));
    }
    QCOMPARE(ReadAll(QFileInfo(path).fileName()), overwritten ? ours : theirs);
    // Answered either way, the next save asks again only if the file changes again.
    if (overwritten && !answer.isEmpty()) {
        if (!designer)
            AnswerSaveOver(path);
        QString again;
        AnswerModal([&again](QWidget *box) {
            again = box->objectName();
            ClickButton(box, QStringLiteral("CancelButton"));
        });
        if (designer)
            window->findChild<QAction *>(QStringLiteral("SaveAction"))->trigger();
        else
            QTest::mouseClick(layout->SaveLayoutBtn, Qt::LeftButton);
        QVERIFY2(again.isEmpty(), qPrintable(again));
        ClearPendingModals();
    }
    if (window)
        window->Form()->SetModified(false);
}

OVOLAN_TEST_MAIN(TestFileFaults)
#include "tst_filefaults.moc"
