#pragma once

#include "automation/HotkeyPlan.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace zenspan {

class HotkeyCenter;
class HoverIconButton;
class ModelContext;

// The line of text for a conflict: why a stored hot key is not in force.
namespace ConflictText {
// "Already used by Capture", "Already used by “Writing”", "Used by another app",
// "Reserved by the desktop — choose another". Workspace names come from `context` (none found,
// or no context: "another workspace").
QString message(const HotkeyConflict& conflict, ModelContext* context);
QString ownerName(const HotkeyAction& owner, ModelContext* context);
} // namespace ConflictText

// The control that sets, changes or removes one hot key: a button showing the hot key that,
// pressed, takes the next key combination; a button that removes it; a warning sign and one line
// for a hint, an error or the conflict. While it records, the hot-key center is suspended and
// every key press of the application comes here (an application event filter and a keyboard
// grab), so that a combination that is a hot key now is recorded instead of firing.
//
// The recorder only proposes: hotkeyEdited carries the new value, and the screen stores it and
// gives it back with setHotkey() (or, when storing failed, the old value and setError()).
// Object names: "hotkeyRecordButton", "hotkeyClearButton", "hotkeyWarning", "hotkeyNote".
class HotkeyRecorder final : public QWidget {
    Q_OBJECT
public:
    // A key press as the recorder reads it: the key code (KeySymbols), the text of the key
    // without modifiers, and the modifier flags below.
    struct KeyPress {
        quint32 keyCode = 0;
        std::optional<QString> characters;
        quint32 flags = 0;
    };
    static constexpr quint32 capsLockFlag = 0x10000;
    static constexpr quint32 shiftFlag = 0x20000;
    static constexpr quint32 controlFlag = 0x40000;
    static constexpr quint32 altFlag = 0x80000;
    static constexpr quint32 superFlag = 0x100000;
    static constexpr quint32 keypadFlag = 0x200000;
    static constexpr quint32 numLockFlag = 0x400000;
    // Escape, Delete (backspace) and Forward Delete.
    static constexpr quint32 escapeKey = 53;
    static constexpr quint32 deleteKey = 51;
    static constexpr quint32 forwardDeleteKey = 117;

    // `center` may be null (nothing to suspend); `context` names the owners of duplicates.
    HotkeyRecorder(HotkeyCenter* center, ModelContext* context, QWidget* parent = nullptr);
    ~HotkeyRecorder() override;

    std::optional<Hotkey> hotkey() const { return m_hotkey; }
    // The action the recorded hot key is for: a key that another action has, or that the desktop
    // refuses, is then not taken and the line says who has it.
    void setAction(const HotkeyAction& action) { m_action = action; }
    // The stored value, shown on the button (clears an error shown before).
    void setHotkey(const std::optional<Hotkey>& hotkey);
    void setConflict(const std::optional<HotkeyConflict>& conflict);
    // Shown under the buttons (in place of the conflict) until the next value or recording.
    void setError(const QString& error);

    bool isRecording() const { return m_recording; }
    QString hint() const { return m_hint; }
    // The text of the line under the buttons ("" when none).
    QString note() const;

    void startRecording();
    void stopRecording();
    // One key press while recording.
    void handleKeyDown(const KeyPress& press);
    // The key press of a key event; none for a key with no key code (a modifier alone, a key
    // this desktop's table does not know).
    static std::optional<KeyPress> keyPress(const QKeyEvent* event);

signals:
    // The user recorded or removed a hot key.
    void hotkeyEdited(const std::optional<Hotkey>& hotkey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void edit(const std::optional<Hotkey>& hotkey);
    void refresh();

    QPointer<HotkeyCenter> m_center;
    QPointer<ModelContext> m_context;
    std::optional<Hotkey> m_hotkey;
    std::optional<HotkeyConflict> m_conflict;
    std::optional<HotkeyAction> m_action;
    QString m_error;
    QString m_hint;
    bool m_recording = false;

    QLabel* m_warning = nullptr;
    QPushButton* m_record = nullptr;
    HoverIconButton* m_clear = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace zenspan
