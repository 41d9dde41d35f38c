/*
 * Puts the on-screen keyboard in a window of its own and sends what is typed on it to the focus
 * object. The constructor makes either a widget or a plain window, and the other methods branch on
 * which one exists. ShowFor is the main path: it picks the layout, ties the panel to the window
 * that has the field, places it and shows it. Key strokes come back through Type.
 */
#include "InputPanel.h"

#include "Forms.h"
#include "KeyModel.h"
#include "KlyFormat.h"
#include "OvolanWindow.h"
#include "Ovolan_p.h"
#include "PanelPlace.h"
#include "SysUtils.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

// The file the environment names for text or for numbers, or an empty name for the bundled one.
QString NamedLayout(bool numeric)
{
    if (numeric)
        return qEnvironmentVariable("OVOLAN_NUMERIC_LAYOUT");
    // A variable that is set but empty still counts, and so leads to the bundled layout without a
    // look at the user's own file. The numeric layout never uses that file.
    if (qEnvironmentVariableIsSet("OVOLAN_LAYOUT"))
        return qEnvironmentVariable("OVOLAN_LAYOUT");
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                        QStringLiteral("/ovolan/layout.kly");
    return QFileInfo::exists(own) ? own : QString();
}

// The keys of the named layout; one that cannot be read is reported once and the bundled one is
// used, so that the keyboard always appears.
void LoadLayout(TKeyCollection &keys, bool numeric)
{
    const QString named = NamedLayout(numeric);
    if (!named.isEmpty()) {
        try {
            // Success returns here; after an exception control falls through to the bundled file,
            // whose keys replace the collection's.
            keys.LoadFromFile(named);
            return;
        } catch (...) {
            std::fprintf(stderr, "ovolan: %s; the bundled %s layout is used instead\n",
                         qPrintable(CurrentExceptionMessage()), numeric ? "numeric" : "PC");
        }
    }
    QFile bundled(numeric ? QStringLiteral(":/ovolan/numpad.kly")
                          : QStringLiteral(":/ovolan/pc-keyboard.kly"));
    if (bundled.open(QIODevice::ReadOnly))
        keys.ReplaceKeys(LayoutFromBytes(bundled.readAll()));
}

// One of the three hints is enough. A field that merely prefers numbers keeps the text layout.
bool AsksForDigits(Qt::InputMethodHints hints)
{
    return hints &
           (Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly | Qt::ImhDialableCharactersOnly);
}

} // namespace

TInputPanel::TInputPanel()
{
    // The panel must not take the focus: Type sends to the focus object, which has to remain the
    // field.
    const Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                  Qt::WindowDoesNotAcceptFocus;
    // Widgets can exist only under a QApplication; an application with just a QGuiApplication gets
    // the window instead.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        FWidget = std::make_unique<QWidget>(nullptr, flags);
        FWidget->setObjectName(QStringLiteral("OvolanInputPanel"));
        FWidget->setWindowTitle(QStringLiteral("Keyboard"));
        FWidget->setAttribute(Qt::WA_ShowWithoutActivating);
        FKeyboard = new TOvolan(FWidget.get());
        auto *layout = new QVBoxLayout(FWidget.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(FKeyboard);
        SetOvolanTypist(FKeyboard, &TInputPanel::Type);
    } else {
        FWindow = std::make_unique<TOvolanWindow>();
        FWindow->setObjectName(QStringLiteral("OvolanInputPanel"));
        FWindow->setTitle(QStringLiteral("Keyboard"));
        FWindow->setFlags(flags);
        FWindow->Keyboard()->Typist = &TInputPanel::Type;
    }
}

QWindow *TInputPanel::Handle() const
{
    if (FWindow)
        return FWindow.get();
    // Asking for the id forces the native window into being; before that windowHandle() may be
    // null.
    FWidget->winId();
    return FWidget->windowHandle();
}

TInputPanel::~TInputPanel() = default;

void TInputPanel::UseLayout(bool numeric)
{
    if (FLayout == int(numeric))
        return;
    FLayout = int(numeric);
    // Shared by all panels and filled on first use, so each layout is loaded once per process and
    // later changes to its file go unnoticed.
    static TKeyCollection *loaded[2] = {nullptr, nullptr};
    TKeyCollection *&keys = loaded[int(numeric)];
    if (!keys) {
        keys = new TKeyCollection(QCoreApplication::instance());
        LoadLayout(*keys, numeric);
    }
    if (FKeyboard)
        FKeyboard->SetKeys(keys);
    else
        FWindow->SetKeys(keys);
}

void TInputPanel::ShowFor(Qt::InputMethodHints hints)
{
    UseLayout(AsksForDigits(hints));
    // A window is never blocked by a modal window it belongs to: the keyboard joins the one that
    // has the field, a modal dialog's included.
    QWindow *owner = QGuiApplication::modalWindow();
    if (!owner)
        owner = QGuiApplication::focusWindow();
    QWindow *handle = Handle();
    // The first two tests keep the panel from being made its own parent; the last avoids a
    // needless hide and show when moving between fields of one window.
    if (owner && owner != handle && handle->transientParent() != owner) {
        // Whether a window is blocked is decided as it is shown.
        Hide();
        handle->setTransientParent(owner);
    }
    Place();
    // Read after the possible Hide, so a change of owner signals both the hiding and the showing,
    // while a panel that stayed up signals nothing.
    const bool was = IsVisible();
    if (FWidget) {
        FWidget->show();
        FWidget->raise();
    } else {
        FWindow->show();
        FWindow->raise();
    }
    if (!was)
        emit VisibleChanged();
}

void TInputPanel::Hide()
{
    if (!IsVisible())
        return;
    if (FWidget)
        FWidget->hide();
    else
        FWindow->hide();
    emit VisibleChanged();
}

bool TInputPanel::IsVisible() const
{
    return FWidget ? FWidget->isVisible() : FWindow->isVisible();
}

void TInputPanel::Place()
{
    QWindow *focus = QGuiApplication::focusWindow();
    QScreen *screen = focus ? focus->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Both stay null rectangles when no window has the focus.
    QRect field, cursor;
    if (focus) {
        const QInputMethod *im = QGuiApplication::inputMethod();
        // The item's rectangle is in its own coordinates and needs the transform to reach the
        // window's; the cursor rectangle below is already in window coordinates. Both then go to
        // global ones, to match the screen's available geometry.
        const QRectF item = im->inputItemTransform().mapRect(im->inputItemRectangle());
        field = QRect(focus->mapToGlobal(item.topLeft().toPoint()), item.size().toSize());
        const QRectF line = im->cursorRectangle();
        cursor = QRect(focus->mapToGlobal(line.topLeft().toPoint()), line.size().toSize());
    }
    const QRect place =
        PanelPlace(screen->availableGeometry(),
                   FKeyboard ? FKeyboard->NaturalSize() : FWindow->NaturalSize(), field, cursor);
    if (FWidget)
        FWidget->setGeometry(place);
    else
        FWindow->setGeometry(place);
}

void TInputPanel::Type(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text,
                       bool autoRepeat, bool typesText)
{
    // Guarded, since handling a key may delete the object that receives it.
    QPointer<QObject> target = QGuiApplication::focusObject();
    if (!target)
        return;
    // Text goes in as a commit string, without key code or modifiers; other keys are sent as a
    // press and a release.
    if (typesText) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(target, &commit);
        return;
    }
    SendKeyPressAndRelease(target, qtKey, modifiers, text, autoRepeat);
}
