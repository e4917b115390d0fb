#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace zenspan {

// The one table between the virtual key codes that hot keys are stored with (they travel to
// other machines, so they stay in one keyboard-independent vocabulary: 0 = A, 8 = C, 18 = 1,
// 122 = F1 …) and X keysyms, used only at the edges: grabbing a key and reading a key press.
struct KeySymbols {
    // The keysym a key code stands for (letters as their lower-case keysym); none for a code
    // with no key on this desktop.
    static std::optional<quint32> keysym(quint32 keyCode);
    // The key code of a keysym (upper- and lower-case letters alike, keypad keys with or without
    // Num Lock); none for a keysym that no key code stands for.
    static std::optional<quint32> keyCode(quint32 keysym);
    // Every key code the table knows.
    static QList<quint32> knownKeyCodes();
    // The keysym of a Qt key (Qt::Key), for key events that carry no native key.
    static std::optional<quint32> keysymOfQtKey(int key);
    // The keysym of an X keysym name as desktop settings write it ("t", "Left", "Page_Up",
    // "F1", "KP_5", "space"); none for a name the table has no key for.
    static std::optional<quint32> keysymOfName(const QString& name);
    // The text a keysym types, for the Latin-1 and Unicode keysyms; none otherwise.
    static std::optional<QString> characters(quint32 keysym);
};

} // namespace zenspan
