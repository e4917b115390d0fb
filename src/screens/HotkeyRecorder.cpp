/*
 * Turns key events into a proposed hot key and words the conflicts a stored one can have.
 * Recording is a mode that startRecording() enters and stopRecording() leaves; in between, the
 * application event filter passes each fresh key press through keyPress() to handleKeyDown(),
 * which cancels, clears, asks for a modifier or accepts. An accepted or cleared value goes through
 * edit(), which shows it and emits hotkeyEdited. The hint, the error and the conflict share one
 * line, and refresh() redraws everything from the members, so code that changes a member calls it
 * afterwards.
 */
#include "screens/HotkeyRecorder.h"

#include "automation/HotkeyCenter.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "platform/KeySymbols.h"
#include "platform/x11/X11HotKeys.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/HoverIconButtonStyle.h"
#include "widgets/SymbolIcons.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zenspan {

// ---------------------------------------------------------------------------------------------
// Conflict text

QString ConflictText::ownerName(const HotkeyAction& owner, ModelContext* context) {
    // Capture belongs to no workspace, so it is answered before any lookup.
    if (owner.isCapture())
        return localized("Capture");
    if (context) {
        // A failed fetch and an ID that is not in the list both end at the general text below. The
        // fetch runs on each call, so the name is the current one, but each refresh() that shows a
        // duplicate pays for it.
        if (auto fetched = context->fetchWorkspaces()) {
            for (Workspace* w : HotkeyPlan::inSidebarOrder(*fetched)) {
                if (w->id() == owner.workspaceID())
                    return QString(QChar(0x201C)) + w->name() + QChar(0x201D);
            }
        }
    }
    return localized("another workspace");
}

// The last return serves whatever reason is neither a duplicate nor taken by another app, so a new
// kind of reason would get that text until it has its own branch.
QString ConflictText::message(const HotkeyConflict& conflict, ModelContext* context) {
    if (const auto* duplicate = std::get_if<HotkeyConflict::Duplicate>(&conflict.reason))
        return localized("Already used by ") + ownerName(duplicate->owner, context);
    if (std::holds_alternative<HotkeyConflict::TakenBySystemOrAnotherApp>(conflict.reason))
        return localized("Used by another app");
    return localized("Reserved by the desktop — choose another");
}

// ---------------------------------------------------------------------------------------------
// Recorder

std::optional<HotkeyRecorder::KeyPress> HotkeyRecorder::keyPress(const QKeyEvent* event) {
    KeyPress press;
    std::optional<quint32> keysym;
    // Events built in the program without native data have scan code 0 and take the Qt key path
    // below, as do platforms other than xcb.
    const bool native = QGuiApplication::platformName() == QLatin1String("xcb") && event->nativeScanCode() != 0;
    if (native) {
        // The key as it is without modifiers (level 0): Shift+1 is the key 1, not "!".
        keysym = X11HotKeys::baseKeysym(quint8(event->nativeScanCode()));
        // When the key has no base symbol, or one without a key code, the symbol Qt reports for
        // the event is tried instead.
        if (!keysym || !KeySymbols::keyCode(*keysym))
            keysym = event->nativeVirtualKey();
        // Qt's keyboard modifiers have no value for Caps Lock or Num Lock, so these two flags come
        // from the X modifier state and stay unset on the other path.
        if (event->nativeModifiers() & XCB_MOD_MASK_LOCK)
            press.flags |= capsLockFlag;
        if (event->nativeModifiers() & XCB_MOD_MASK_2)
            press.flags |= numLockFlag;
    } else {
        keysym = KeySymbols::keysymOfQtKey(event->key());
    }
    if (!keysym)
        return std::nullopt;
    const auto code = KeySymbols::keyCode(*keysym);
    if (!code)
        return std::nullopt;
    press.keyCode = *code;
    press.characters = KeySymbols::characters(*keysym);
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier)
        press.flags |= shiftFlag;
    if (mods & Qt::ControlModifier)
        press.flags |= controlFlag;
    if (mods & Qt::AltModifier)
        press.flags |= altFlag;
    if (mods & Qt::MetaModifier)
        press.flags |= superFlag;
    if (mods & Qt::KeypadModifier)
        press.flags |= keypadFlag;
    return press;
}

HotkeyRecorder::HotkeyRecorder(HotkeyCenter* center, ModelContext* context, QWidget* parent)
    : QWidget(parent), m_center(center), m_context(context) {
    setObjectName(QStringLiteral("hotkeyRecorder"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addStretch(1);
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("hotkeyWarning"));
    m_warning->setPixmap(SymbolIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 14, AppStyle::orange(),
                                             devicePixelRatioF()));
    m_warning->setAccessibleName(QString());
    row->addWidget(m_warning);
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("hotkeyRecordButton"));
    m_record->setMinimumWidth(90);
    m_record->setFocusPolicy(Qt::StrongFocus);
    connect(m_record, &QPushButton::clicked, this, [this] {
        if (m_recording)
            stopRecording();
        else
            startRecording();
    });
    row->addWidget(m_record);
    m_clear = new HoverIconButton(QStringLiteral("xmark.circle.fill"), 14, this);
    m_clear->setObjectName(QStringLiteral("hotkeyClearButton"));
    m_clear->setToolTip(localized("Remove shortcut"));
    m_clear->setAccessibleName(localized("Remove shortcut"));
    connect(m_clear, &QToolButton::clicked, this, [this] { edit(std::nullopt); });
    row->addWidget(m_clear);
    column->addLayout(row);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("hotkeyNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setAlignment(Qt::AlignRight);
    m_note->setWordWrap(true);
    m_note->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    column->addWidget(m_note);
    refresh();
}

// Destroying the recorder while it listens must still resume the center, or its hot keys would
// stay suspended. The child widgets that stopRecording() touches still exist at this point.
HotkeyRecorder::~HotkeyRecorder() { stopRecording(); }

// Clears the error, so a screen that gives back the old value after a failure has to call
// setError() after this, not before.
void HotkeyRecorder::setHotkey(const std::optional<Hotkey>& hotkey) {
    m_hotkey = hotkey;
    m_error.clear();
    refresh();
}

// An equal conflict returns early, which saves a redraw and the workspace fetch that may come with
// it.
void HotkeyRecorder::setConflict(const std::optional<HotkeyConflict>& conflict) {
    if (conflict == m_conflict)
        return;
    m_conflict = conflict;
    refresh();
}

void HotkeyRecorder::setError(const QString& error) {
    m_error = error;
    refresh();
}

// The first one set wins: hint, then error, then conflict. A conflict hidden by an error comes
// back once the error is cleared; the warning sign stays visible meanwhile, as it follows the
// conflict alone.
QString HotkeyRecorder::note() const {
    if (!m_hint.isEmpty())
        return m_hint;
    if (!m_error.isEmpty())
        return m_error;
    if (m_conflict)
        return ConflictText::message(*m_conflict, m_context);
    return QString();
}

void HotkeyRecorder::refresh() {
    m_warning->setVisible(m_conflict.has_value());
    if (m_recording) {
        m_record->setText(localized("Press shortcut…"));
        m_record->setFont(QFont());
        // Filled with the accent while it listens, in the colours that keep its label readable.
        HoverButtonStyle::apply(m_record, HoverButtonStyle::Look::prominent);
    } else {
        // Only the look that recording applied is undone; a button that is not prominent is left
        // as it is.
        if (HoverButtonStyle::lookOf(m_record) == HoverButtonStyle::Look::prominent)
            HoverButtonStyle::apply(m_record, HoverButtonStyle::Look::automatic);
        if (m_hotkey) {
            m_record->setText(m_hotkey->displayText());
            m_record->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        } else {
            m_record->setText(localized("Record Shortcut"));
            m_record->setFont(QFont());
        }
    }
    // Hidden while recording, when the Delete key does the same.
    m_clear->setVisible(m_hotkey.has_value() && !m_recording);
    const QString text = note();
    m_note->setText(text);
    // A hidden label takes no room in the layout, so the control shrinks to its one row of
    // buttons.
    m_note->setVisible(!text.isEmpty());
    // A hint is guidance and gets the secondary colour; an error or a conflict gets the caution
    // colour.
    const bool quiet = !m_hint.isEmpty();
    AppStyle::setTextColor(m_note,
                           quiet ? AppStyle::secondary(this) : AppStyle::statusText(AppStyle::Status::caution, this));
}

void HotkeyRecorder::startRecording() {
    // With the matching test in stopRecording(), this keeps suspend() and resume() in pairs,
    // however often either method is called.
    if (m_recording)
        return;
    m_recording = true;
    m_error.clear();
    m_hint = localized("Esc to cancel, Delete to clear");
    if (m_center)
        m_center->suspend();
    // The filter sits on the application and sees events for its other objects too, whichever
    // widget has the focus.
    qApp->installEventFilter(this);
    m_record->grabKeyboard();
    refresh();
}

void HotkeyRecorder::stopRecording() {
    // Lets callers stop without asking first: the destructor and hideEvent() call this in any
    // state.
    if (!m_recording)
        return;
    m_recording = false;
    // The hint has to go here, because note() would otherwise keep showing it in front of an error
    // set right after recording.
    m_hint.clear();
    qApp->removeEventFilter(this);
    m_record->releaseKeyboard();
    if (m_center)
        m_center->resume();
    refresh();
}

void HotkeyRecorder::edit(const std::optional<Hotkey>& hotkey) {
    // Shown at once; the screen stores it and gives back what it kept.
    m_hotkey = hotkey;
    m_error.clear();
    refresh();
    // Emitted last, so that a screen answering directly with setHotkey() or setError() has the
    // final word and is not overwritten here.
    emit hotkeyEdited(hotkey);
}

void HotkeyRecorder::handleKeyDown(const KeyPress& press) {
    if (!m_recording)
        return;
    // Escape cancels whatever modifiers are held, so no combination with it can be recorded. The
    // former hot key stays.
    if (press.keyCode == escapeKey) {
        stopRecording();
        return;
    }
    // Only the modifier keys block clearing; Caps Lock, Num Lock or the keypad do not.
    const quint32 modifierFlags = shiftFlag | controlFlag | altFlag | superFlag;
    // The mask is 0x1E0000. Delete with Num Lock on has flags 0x400000, the AND gives 0 and the
    // hot key is cleared; Ctrl+Delete has 0x40000, passes this test and is recorded as a
    // combination.
    if ((press.keyCode == deleteKey || press.keyCode == forwardDeleteKey) && !(press.flags & modifierFlags)) {
        stopRecording();
        edit(std::nullopt);
        return;
    }
    const QString label = KeyLabels::label(press.keyCode, press.characters);
    Hotkey::Modifiers modifiers;
    // Hotkey has its own names for two of the modifiers: Alt is stored as option and Super as
    // command.
    if (press.flags & controlFlag)
        modifiers.insert(Hotkey::Modifiers::control);
    if (press.flags & altFlag)
        modifiers.insert(Hotkey::Modifiers::option);
    if (press.flags & shiftFlag)
        modifiers.insert(Hotkey::Modifiers::shift);
    if (press.flags & superFlag)
        modifiers.insert(Hotkey::Modifiers::command);
    const bool functionKey = Hotkey::functionKeyCodes().contains(press.keyCode);
    // Shift is left out on purpose: Shift+A has only 0x20000, which gives 0 here, so it gets the
    // hint and recording goes on. Function keys are accepted alone or with Shift.
    const bool hasModifier = press.flags & (controlFlag | altFlag | superFlag);
    if (!functionKey && !hasModifier) {
        m_hint = localized("Use Ctrl, Alt or Super with the key");
        refresh();
        return;
    }
    // Recording ends before the checks, so the hint is gone and an error from setError() below can
    // be seen.
    stopRecording();
    const Hotkey recorded{press.keyCode, label, modifiers};
    // Without an action from setAction() this check is skipped and the key is proposed as it is.
    if (m_center && m_action) {
        if (const auto taken = m_center->takenFor(recorded, *m_action)) {
            // Said now, and the former value stays.
            setError(ConflictText::message(*taken, m_context));
            return;
        }
    }
    edit(recorded);
}

bool HotkeyRecorder::eventFilter(QObject*, QEvent* event) {
    if (!m_recording)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        return true;
    case QEvent::KeyPress: {
        // Taken where it is first seen (the window, before any widget) and swallowed there.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Repeats of a held key are swallowed, so that holding it does not count as pressing it
        // again.
        if (key->isAutoRepeat())
            return true;
        // A modifier pressed alone gives no key press, yet is swallowed too. For Ctrl+K, the press
        // of Ctrl does nothing and the press of K, which carries the Ctrl flag, is recorded.
        if (const auto press = keyPress(key))
            handleKeyDown(*press);
        return true;
    }
    // Other events pass, so a mouse click on the record button still arrives and ends the
    // recording.
    default:
        return false;
    }
}

// A recorder that is no longer visible would otherwise go on taking the application's key presses,
// with nothing on screen to show why.
void HotkeyRecorder::hideEvent(QHideEvent* event) {
    stopRecording();
    QWidget::hideEvent(event);
}

} // namespace zenspan
