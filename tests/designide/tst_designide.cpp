/*
 * Tests property editors and the registry that holds component and editor classes, using a small
 * widget class with an integer, an object and an enumeration property. Some tests build editors,
 * read or write through them, and compare the widgets and the number of Modified calls that a
 * recording designer has counted. Others register classes and ask the registry what it finds. The
 * registry is one shared instance, so it is emptied after each test; otherwise one test's
 * registrations would decide another's result.
 */
#include "DesignEditors.h"
#include "DesignIntf.h"
#include "Forms.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QFrame>
#include <QLabel>
#include <QTest>

// A component with an integer and an object property, as the Object Inspector meets them.
class Gadget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(QLabel *Target READ Target WRITE SetTarget)
    Q_PROPERTY(TShape Shape MEMBER FShape)
public:
    enum class TShape
    {
        Round,
        Square
    };
    // Records the value names in the meta-object, so that a text such as "Square" can be matched
    // to a value and turned back into text.
    Q_ENUM(TShape)
    explicit Gadget(QWidget *parent = nullptr) : QWidget(parent) {}
    int Count() const { return FCount; }
    void SetCount(int count) { FCount = count; }
    QLabel *Target() const { return FTarget; }
    void SetTarget(QLabel *target) { FTarget = target; }

private:
    int FCount = 0;
    // Not owned: the tests point it at labels on their own stack, and nothing here deletes it.
    QLabel *FTarget = nullptr;
    TShape FShape = TShape::Round;
};

// Adds only a meta-object of its own, which lets a lookup tell it from Gadget. Count is inherited,
// so a property taken from Gadget's meta-object applies here too.
class SpecialGadget : public Gadget
{
    Q_OBJECT
public:
    using Gadget::Gadget;
};

struct RecordingDesigner : IDesigner
{
    // One step per notice, so a test can tell one notice per write from one per component, and see
    // that a refused write gave none.
    int modified = 0;
    QStringList renames;
    void Modified() override { ++modified; }
    void ValidateRename(QObject *, const QString &newName) override
    {
        // A refusal is told by throwing: the exception has to come out of the editor's SetValue
        // with the old name still in place.
        if (newName == QLatin1String("Taken"))
            throw Exception(QStringLiteral("A component named Taken already exists"));
        renames << newName;
    }
};

// An unknown name gives index -1 and so an invalid property, not an error at this point. Inherited
// properties are searched as well, which is how "objectName" is found through Gadget.
QMetaProperty PropertyOf(const QMetaObject &meta, const char *name)
{
    return meta.property(meta.indexOfProperty(name));
}

class TestDesignIde : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this after each test function and after each data row, also when a check failed.
    void cleanup() { TDesignRegistry::Instance().Clear(); }

    void attributeSetsHaveThePlatformValues_data();
    void attributeSetsHaveThePlatformValues();
    void ordValueOfIntegersAndObjects();
    void setOrdValueWritesEveryComponentAndTellsTheDesigner();
    void setOrdValueRefusesAnObjectOfAnotherClass();
    void typedValuesAreCheckedBeforeTheyAreWritten_data();
    void typedValuesAreCheckedBeforeTheyAreWritten();

    void paletteKeepsPagesInOrderAndRefusesADuplicateList();
    void theMostSpecificEditorWins();
    void removingAPackageTakesBackItsRegistrations();
    void severalComponentsGetAnEditorOnlyWhenItFitsAll();
};

void TestDesignIde::attributeSetsHaveThePlatformValues_data()
{
    // The column names and types have to match the QFETCH lines of the test, which look the values
    // up by them at run time.
    QTest::addColumn<TPropertyAttributes>("set");
    QTest::addColumn<unsigned>("value");
    // Each member of a set stands for one bit. paValueList is 1 and paDialog 4; paDialog with
    // paMultiSelect makes 12, so paMultiSelect is 8; paReadOnly and paRevertable together are 64 +
    // 128 = 192. Moving a member to another position in its enumeration would change these
    // numbers.
    QTest::newRow("empty") << TPropertyAttributes{} << 0u;
    QTest::newRow("[paValueList]") << TPropertyAttributes{paValueList} << 1u;
    QTest::newRow("[paDialog]") << TPropertyAttributes{paDialog} << 4u;
    QTest::newRow("[paDialog, paMultiSelect]")
        << TPropertyAttributes{paDialog, paMultiSelect} << 12u;
    QTest::newRow("[paReadOnly, paRevertable]")
        << TPropertyAttributes{paReadOnly, paRevertable} << 192u;
}

void TestDesignIde::attributeSetsHaveThePlatformValues()
{
    QFETCH(TPropertyAttributes, set);
    QFETCH(unsigned, value);
    QCOMPARE(set.ToInt(), value);
}

void TestDesignIde::ordValueOfIntegersAndObjects()
{
    Gadget gadget;
    QLabel label;
    // A negative count shows that the sign survives the widening to qintptr.
    gadget.SetCount(-42);
    gadget.SetTarget(&label);
    RecordingDesigner designer;
    TPropertyEditor count(&designer, {&gadget}, PropertyOf(Gadget::staticMetaObject, "Count"));
    TPropertyEditor target(&designer, {&gadget}, PropertyOf(Gadget::staticMetaObject, "Target"));
    QCOMPARE(count.GetOrdValue(), qintptr(-42));
    QCOMPARE(As<QLabel>(reinterpret_cast<QObject *>(target.GetOrdValue())), &label);
    // The target changes behind the editor's back, and the same editor must then give 0, so it may
    // not keep a value it read earlier.
    gadget.SetTarget(nullptr);
    QCOMPARE(target.GetOrdValue(), qintptr(0));
    QCOMPARE(designer.modified, 0);
}

void TestDesignIde::setOrdValueWritesEveryComponentAndTellsTheDesigner()
{
    Gadget first, second;
    QLabel label;
    RecordingDesigner designer;
    // One editor serves both gadgets, with a single property description that fits each of them.
    TPropertyEditor target(&designer, {&first, &second},
                           PropertyOf(Gadget::staticMetaObject, "Target"));
    // QObject is the first base all the way up from QLabel, so the label's address is also that of
    // its QObject part, the form in which GetOrdValue hands objects out.
    target.SetOrdValue(reinterpret_cast<qintptr>(&label));
    QCOMPARE(first.Target(), &label);
    QCOMPARE(second.Target(), &label);
    TPropertyEditor count(&designer, {&first, &second},
                          PropertyOf(Gadget::staticMetaObject, "Count"));
    count.SetOrdValue(7);
    QCOMPARE(first.Count(), 7);
    QCOMPARE(second.Count(), 7);
    // Once per write, not once per component.
    QCOMPARE(designer.modified, 2);
}

void TestDesignIde::setOrdValueRefusesAnObjectOfAnotherClass()
{
    Gadget gadget;
    // QLabel derives from QFrame, which makes a plain frame the nearest wrong class: a check that
    // took any widget or any frame would let it through.
    QFrame frame;
    RecordingDesigner designer;
    TPropertyEditor target(&designer, {&gadget}, PropertyOf(Gadget::staticMetaObject, "Target"));
    QVERIFY_THROWS_EXCEPTION(EInvalidCast, target.SetOrdValue(reinterpret_cast<qintptr>(&frame)));
    QCOMPARE(gadget.Target(), nullptr);
    QCOMPARE(designer.modified, 0);
}

void TestDesignIde::typedValuesAreCheckedBeforeTheyAreWritten_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    // Because empty stands for a refusal, a row cannot expect an empty value after a successful
    // write.
    QTest::addColumn<QString>("expected"); // the value afterwards, or empty when refused
    QTest::newRow("integer") << "Count"
                             << " 12 "
                             << "12";
    QTest::newRow("integer: text") << "Count"
                                   << "twelve"
                                   << "";
    // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would become 0 and pass for a
    // good number.
    QTest::newRow("integer: beyond 32 bits") << "Count"
                                             << "4294967296"
                                             << "";
    QTest::newRow("enumeration") << "Shape"
                                 << " Square "
                                 << "Square";
    QTest::newRow("enumeration: no such value") << "Shape"
                                                << "Oval"
                                                << "";
    QTest::newRow("name") << "objectName"
                          << "Gadget2"
                          << "Gadget2";
    QTest::newRow("name: no identifier") << "objectName"
                                         << "2 gadgets"
                                         << "";
    // "Taken" is a proper identifier, so here the refusal comes from
    // RecordingDesigner::ValidateRename: the editor has to ask the designer before it sets the
    // name.
    QTest::newRow("name: taken") << "objectName"
                                 << "Taken"
                                 << "";
}

void TestDesignIde::typedValuesAreCheckedBeforeTheyAreWritten()
{
    QFETCH(QString, property);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    Gadget gadget;
    gadget.setObjectName(QStringLiteral("Gadget1"));
    // The starting values Gadget1, 5 and Round differ from everything the rows try to write, so a
    // refused text that got through anyway would show against `before`.
    gadget.SetCount(5);
    RecordingDesigner designer;
    auto editor = CreatePropertyEditor(&designer, {&gadget},
                                       PropertyOf(Gadget::staticMetaObject, qPrintable(property)));
    const QString before = editor->GetValue();
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(Exception, editor->SetValue(text));
        QCOMPARE(editor->GetValue(), before);
        QCOMPARE(designer.modified, 0);
    } else {
        editor->SetValue(text);
        QCOMPARE(editor->GetValue(), expected);
        QCOMPARE(designer.modified, 1);
    }
}

void TestDesignIde::paletteKeepsPagesInOrderAndRefusesADuplicateList()
{
    // A page takes its place when it is first named, and later lists for it go at its end: the
    // second "Standard" list puts QFrame behind QLabel and leaves "Extra" second.
    RegisterComponents(QStringLiteral("Standard"), {ComponentClass<QLabel>()});
    RegisterComponents(QStringLiteral("Extra"), {ComponentClass<Gadget>()});
    RegisterComponents(QStringLiteral("Standard"), {ComponentClass<QFrame>()});
    TDesignRegistry &registry = TDesignRegistry::Instance();
    QCOMPARE(registry.Pages(), QStringList({"Standard", "Extra"}));
    const QList<TComponentClass> standard = registry.PageClasses(QStringLiteral("Standard"));
    QCOMPARE(standard.size(), 2);
    QCOMPARE(standard.at(0).MetaObject, &QLabel::staticMetaObject);
    QCOMPARE(standard.at(1).MetaObject, &QFrame::staticMetaObject);

    // SpecialGadget is new, Gadget is not: neither gets on the palette.
    QVERIFY_THROWS_EXCEPTION(
        Exception, RegisterComponents(QStringLiteral("More"),
                                      {ComponentClass<SpecialGadget>(), ComponentClass<Gadget>()}));
    // SpecialGadget stands first in the refused list, so a registry that added classes one at a
    // time would already hold it when it came to Gadget.
    QVERIFY(!registry.FindClass(QStringLiteral("SpecialGadget")));
    QCOMPARE(registry.Pages(), QStringList({"Standard", "Extra"}));

    const TComponentClass *gadget = registry.FindClass(QStringLiteral("Gadget"));
    QVERIFY(gadget);
    // Made without a parent, so the test has to delete the widget. The cast then shows that the
    // factory builds the registered class and not just some widget.
    std::unique_ptr<QWidget> made(gadget->Create(nullptr));
    QVERIFY(qobject_cast<Gadget *>(made.get()));
}

// Gives a fixed text whatever the property holds, so reading a value tells which editor class was
// created.
class MarkerEditor : public TPropertyEditor
{
public:
    using TPropertyEditor::TPropertyEditor;
    QString GetValue() const override { return QStringLiteral("marker"); }
};

class OtherEditor : public TPropertyEditor
{
public:
    using TPropertyEditor::TPropertyEditor;
    QString GetValue() const override { return QStringLiteral("other"); }
};

void TestDesignIde::theMostSpecificEditorWins()
{
    const QMetaType intType = QMetaType::fromType<int>();
    // The three entries go from narrow to wide: class and name, class with an empty name for any
    // property, and a null class for any class. With the narrowest registered first, a lookup that
    // let the last one win would find AnyIntEditor each time.
    RegisterPropertyEditor(intType, &Gadget::staticMetaObject, QStringLiteral("count"),
                           PropertyEditorClass<MarkerEditor>("MarkerEditor"));
    RegisterPropertyEditor(intType, &Gadget::staticMetaObject, QString(),
                           PropertyEditorClass<OtherEditor>("OtherEditor"));
    RegisterPropertyEditor(intType, nullptr, QString(),
                           PropertyEditorClass<OtherEditor>("AnyIntEditor"));
    const TDesignRegistry &registry = TDesignRegistry::Instance();
    auto found = [&](const QMetaObject *cls, const char *name) {
        const TPropertyEditorEntry *entry =
            registry.FindPropertyEditor(intType, cls, QString::fromLatin1(name));
        // No entry gives an empty string, so a failed lookup ends in a failed comparison and not
        // in a null access.
        return entry ? entry->EditorClass.ClassName : QString();
    };
    // The name matches without regard to case, as the platform's identifiers do.
    QCOMPARE(found(&SpecialGadget::staticMetaObject, "Count"), QStringLiteral("MarkerEditor"));
    QCOMPARE(found(&Gadget::staticMetaObject, "Other"), QStringLiteral("OtherEditor"));
    QCOMPARE(found(&QLabel::staticMetaObject, "Count"), QStringLiteral("AnyIntEditor"));
    // The type has to match as well: class and name fit the first entry, but it was registered for
    // int.
    QVERIFY(!registry.FindPropertyEditor(QMetaType::fromType<QString>(), &Gadget::staticMetaObject,
                                         QStringLiteral("Count")));
}

void TestDesignIde::removingAPackageTakesBackItsRegistrations()
{
    TDesignRegistry &registry = TDesignRegistry::Instance();
    registry.BeginPackage(QStringLiteral("Kept"));
    RegisterComponents(QStringLiteral("Standard"), {ComponentClass<QLabel>()});
    // Begun without an EndPackage for "Kept"; from here on registrations count as those of
    // "Dropped". Both packages use the same page, so the removal must go by package and not by
    // page.
    registry.BeginPackage(QStringLiteral("Dropped"));
    RegisterComponents(QStringLiteral("Standard"), {ComponentClass<Gadget>()});
    RegisterPropertyEditor(QMetaType::fromType<int>(), &Gadget::staticMetaObject,
                           QStringLiteral("Count"),
                           PropertyEditorClass<MarkerEditor>("MarkerEditor"));
    registry.EndPackage();
    registry.RemovePackage(QStringLiteral("Dropped"));
    QCOMPARE(registry.GetPaletteEntries().size(), 1);
    QCOMPARE(registry.GetPaletteEntries().first().Package, QStringLiteral("Kept"));
    QVERIFY(registry.GetPropertyEditors().isEmpty());
}

void TestDesignIde::severalComponentsGetAnEditorOnlyWhenItFitsAll()
{
    RegisterPropertyEditor(QMetaType::fromType<int>(), &SpecialGadget::staticMetaObject,
                           QStringLiteral("Count"),
                           PropertyEditorClass<MarkerEditor>("MarkerEditor"));
    SpecialGadget special;
    Gadget plain;
    const QMetaProperty count = PropertyOf(Gadget::staticMetaObject, "Count");
    // The property comes from Gadget's meta-object, yet the editor for SpecialGadget is found: the
    // components' own classes decide. Nothing is written, so no designer is needed.
    QCOMPARE(CreatePropertyEditor(nullptr, {&special}, count)->GetValue(),
             QStringLiteral("marker"));
    // The registered editor is for SpecialGadget only; with a plain Gadget too, the designer's own.
    auto mixed = CreatePropertyEditor(nullptr, {&special, &plain}, count);
    QVERIFY(dynamic_cast<TIntegerProperty *>(mixed.get()));
    QVERIFY(mixed->GetAttributes().Contains(paMultiSelect));
}

// The .moc file is included because classes with Q_OBJECT are declared in this source file;
// without it their meta-objects would be missing at link time.
OVOLAN_TEST_MAIN(TestDesignIde)
#include "tst_designide.moc"
