#include "Forms.h"
#include "KlyRender.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QTest>

// `kly render`: a picture of the run-time keyboard at its natural size times the scale, showing
// the captions of the level asked for.
class TestKlyRender : public QObject
{
    Q_OBJECT

private slots:
    void pictureHasTheKeyboardsSizeTimesTheScale_data();
    void pictureHasTheKeyboardsSizeTimesTheScale();
    void scaledPictureIsTheKeyboardAtThatSize_data();
    void scaledPictureIsTheKeyboardAtThatSize();
    void shiftLevelShowsItsCaptions();
    void hugePicturesAreRefused();

private:
    static void Fill(TKeyCollection &keys, bool shiftCaptions);
};

void TestKlyRender::Fill(TKeyCollection &keys, bool shiftCaptions)
{
    for (int i = 0; i < 3; ++i) {
        auto *key = new TKey(ktNormal);
        key->SetLeft(i * 8);
        key->SetTop(i == 2 ? 8 : 0);
        key->SetWidth(i == 2 ? 16 : 8);
        const QString letter(QChar('a' + i));
        key->SetKeyCaption(klNormal, letter);
        key->SetKeyValue(klNormal, letter);
        if (shiftCaptions)
            key->SetKeyCaption(klShift, letter.toUpper() + "!");
        keys.AddKey(key);
    }
}

void TestKlyRender::pictureHasTheKeyboardsSizeTimesTheScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("1") << 1.0;
    QTest::newRow("2") << 2.0;
    QTest::newRow("1.5") << 1.5;
}

void TestKlyRender::pictureHasTheKeyboardsSizeTimesTheScale()
{
    QFETCH(double, scale);
    TKeyCollection keys;
    Fill(keys, true);
    TOvolan reference;
    reference.GetKeys()->Assign(keys);
    const QSize natural = reference.sizeHint();
    QVERIFY(natural.width() >= 3 * 32 && natural.height() >= 2 * 32);

    const QImage image = RenderLayout(keys, klNormal, scale);
    QCOMPARE(image.size(),
             QSize(qRound(natural.width() * scale), qRound(natural.height() * scale)));
    // The keys are drawn, at the scale: inside the first key's face, away from its caption,
    // differs from the empty place below it.
    const QPoint face(qRound(8 * scale), qRound(28 * scale));
    const QPoint empty(qRound(16 * scale), qRound(52 * scale));
    QVERIFY(image.pixel(face) != image.pixel(empty));
}

void TestKlyRender::scaledPictureIsTheKeyboardAtThatSize_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("pc-keyboard") << "pc-keyboard.kly";
    QTest::newRow("compact-touch") << "compact-touch.kly";
}

void TestKlyRender::scaledPictureIsTheKeyboardAtThatSize()
{
    QFETCH(QString, layout);
    const QString sources = qEnvironmentVariable("OVOLAN_SOURCE_DIR");
    QVERIFY2(!sources.isEmpty(), "OVOLAN_SOURCE_DIR must name the source tree (ctest sets it)");
    TKeyCollection keys;
    keys.LoadFromFile(sources + QStringLiteral("/examples/") + layout);
    TOvolan keyboard;
    keyboard.GetKeys()->Assign(keys);
    keyboard.resize(keyboard.sizeHint() * 2);
    const QImage grabbed =
        keyboard.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(RenderLayout(keys, klNormal, 2), grabbed);
}

void TestKlyRender::shiftLevelShowsItsCaptions()
{
    TKeyCollection withShift, without;
    Fill(withShift, true);
    Fill(without, false);
    QVERIFY(RenderLayout(withShift, klShift, 1) != RenderLayout(withShift, klNormal, 1));
    // Without Shift captions the Shift level shows Normal's, so the difference above comes from
    // the captions, not from the drawing changing run to run.
    QCOMPARE(RenderLayout(without, klShift, 1), RenderLayout(without, klNormal, 1));
}

void TestKlyRender::hugePicturesAreRefused()
{
    TKeyCollection keys;
    keys.AddKey(new TKey(ktNormal));
    auto *far = new TKey(ktNormal);
    far->SetLeft(100000);
    keys.AddKey(far);
    QVERIFY_THROWS_EXCEPTION(Exception, RenderLayout(keys, klNormal, 1));
    QVERIFY_THROWS_EXCEPTION(Exception, RenderLayout(keys, klNormal, 0));
}

OVOLAN_TEST_MAIN(TestKlyRender)
#include "tst_klyrender.moc"
