/*
 * Translates between virtual key codes, X keysyms, Qt keys, keysym names and typed text. One list
 * of rows is turned into two hashes and a code list the first time a lookup needs them. Qt keys
 * and names are resolved to a keysym, which keyCode() can then turn into the stored code. The text
 * lookup uses no table, only the keysym's numeric range. An input with no match gives an empty
 * optional.
 */
#include "platform/KeySymbols.h"

#include <QHash>
#include <QString>
#include <Qt>
#include <utility>

namespace zenspan {

namespace {

// The two hashes are not inverses: several keysyms may lead to one code, but a code leads back to
// a single keysym. 0xff9e reads as 82, while 82 gives 0xffb0.
struct Tables {
    QHash<quint32, quint32> toKeysym;
    QHash<quint32, quint32> toCode;
    QList<quint32> codes;
};

const Tables& tables() {
    // Built on the first call, once even when threads race for it, and const afterwards, so the
    // iterators the lookups take stay valid.
    static const Tables t = [] {
        // Key code, keysym. The first keysym of a code is the one grabbed; later rows for the
        // same code are further keysyms that read as it.
        static const std::pair<quint32, quint32> rows[] = {
            // Letters (lower-case keysyms).
            {0, 'a'}, {11, 'b'}, {8, 'c'}, {2, 'd'}, {14, 'e'}, {3, 'f'}, {5, 'g'}, {4, 'h'},
            {34, 'i'}, {38, 'j'}, {40, 'k'}, {37, 'l'}, {46, 'm'}, {45, 'n'}, {31, 'o'},
            {35, 'p'}, {12, 'q'}, {15, 'r'}, {1, 's'}, {17, 't'}, {32, 'u'}, {9, 'v'},
            {13, 'w'}, {7, 'x'}, {16, 'y'}, {6, 'z'},
            // Digits of the main block.
            {29, '0'}, {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'}, {22, '6'},
            {26, '7'}, {28, '8'}, {25, '9'},
            // Punctuation.
            {24, '='}, {27, '-'}, {30, ']'}, {33, '['}, {39, '\''}, {41, ';'}, {42, '\\'},
            {43, ','}, {44, '/'}, {47, '.'}, {50, '`'}, {10, '<'},
            // Keys without a character.
            {36, 0xff0d},  // Return
            {48, 0xff09},  // Tab
            {48, 0xfe20},  // ISO_Left_Tab (Shift+Tab)
            {49, ' '},     // space
            {51, 0xff08},  // BackSpace
            {53, 0xff1b},  // Escape
            {114, 0xff63}, // Insert (where the Help key sits)
            {114, 0xff6a}, // Help
            {115, 0xff50}, // Home
            {116, 0xff55}, // Prior (Page Up)
            {117, 0xffff}, // Delete (forward)
            {119, 0xff57}, // End
            {121, 0xff56}, // Next (Page Down)
            {123, 0xff51}, // Left
            {124, 0xff53}, // Right
            {125, 0xff54}, // Down
            {126, 0xff52}, // Up
            // Function keys.
            {122, 0xffbe}, {120, 0xffbf}, {99, 0xffc0}, {118, 0xffc1}, {96, 0xffc2}, {97, 0xffc3},
            {98, 0xffc4}, {100, 0xffc5}, {101, 0xffc6}, {109, 0xffc7}, {103, 0xffc8}, {111, 0xffc9},
            {105, 0xffca}, {107, 0xffcb}, {113, 0xffcc}, {106, 0xffcd}, {64, 0xffce}, {79, 0xffcf},
            {80, 0xffd0}, {90, 0xffd1},
            // Keypad, with Num Lock on, then the same keys with Num Lock off.
            {82, 0xffb0}, {83, 0xffb1}, {84, 0xffb2}, {85, 0xffb3}, {86, 0xffb4}, {87, 0xffb5},
            {88, 0xffb6}, {89, 0xffb7}, {91, 0xffb8}, {92, 0xffb9},
            {65, 0xffae}, {67, 0xffaa}, {69, 0xffab}, {75, 0xffaf}, {76, 0xff8d}, {78, 0xffad},
            {81, 0xffbd},
            {82, 0xff9e}, {83, 0xff9c}, {84, 0xff99}, {85, 0xff9b}, {86, 0xff96}, {87, 0xff9d},
            {88, 0xff98}, {89, 0xff95}, {91, 0xff97}, {92, 0xff9a}, {65, 0xff9f},
        };
        Tables t;
        for (const auto& [code, sym] : rows) {
            // This check makes the order of the rows matter: for code 48 the Tab row comes first,
            // so 0xfe20 finds the code present and only joins toCode.
            if (!t.toKeysym.contains(code)) {
                t.toKeysym.insert(code, sym);
                t.codes.append(code);
            }
            // Here a later row wins instead: repeating a keysym under another code would silently
            // replace the earlier code.
            t.toCode.insert(sym, code);
            // Letters get a second keysym: 'c' (0x63) also enters as 'C' (0x43), both with code 8.
            // Other shifted characters, such as '!', have no entry.
            if (sym >= 'a' && sym <= 'z')
                t.toCode.insert(sym - 'a' + 'A', code);
        }
        return t;
    }();
    return t;
}

} // namespace

std::optional<quint32> KeySymbols::keysym(quint32 keyCode) {
    const auto found = tables().toKeysym.constFind(keyCode);
    if (found == tables().toKeysym.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<quint32> KeySymbols::keyCode(quint32 keysym) {
    const auto found = tables().toCode.constFind(keysym);
    if (found == tables().toCode.constEnd())
        return std::nullopt;
    return *found;
}

QList<quint32> KeySymbols::knownKeyCodes() { return tables().codes; }

std::optional<quint32> KeySymbols::keysymOfQtKey(int key) {
    // The subtractions in these three ranges work because Qt numbers such keys in unbroken runs,
    // as the keysyms are: Key_F5 is 4 past Key_F1, giving 0xffc2. F20 (0xffd1) is the last
    // function key with a row in the table.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return quint32('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20)
        return quint32(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Space: return quint32(' ');
    case Qt::Key_Escape: return 0xff1bu;
    case Qt::Key_Backspace: return 0xff08u;
    case Qt::Key_Delete: return 0xffffu;
    case Qt::Key_Return: return 0xff0du;
    // Qt's name for the keypad's Enter, which has code 76 rather than Return's 36.
    case Qt::Key_Enter: return 0xff8du;
    case Qt::Key_Tab: return 0xff09u;
    // Qt reports Shift+Tab as a key of its own; plain Tab is returned because that is the keysym
    // keysym() gives for code 48.
    case Qt::Key_Backtab: return 0xff09u;
    case Qt::Key_Left: return 0xff51u;
    case Qt::Key_Up: return 0xff52u;
    case Qt::Key_Right: return 0xff53u;
    case Qt::Key_Down: return 0xff54u;
    case Qt::Key_Home: return 0xff50u;
    case Qt::Key_End: return 0xff57u;
    case Qt::Key_PageUp: return 0xff55u;
    case Qt::Key_PageDown: return 0xff56u;
    case Qt::Key_Insert: return 0xff63u;
    case Qt::Key_Minus: return quint32('-');
    case Qt::Key_Equal: return quint32('=');
    case Qt::Key_Comma: return quint32(',');
    case Qt::Key_Period: return quint32('.');
    case Qt::Key_Slash: return quint32('/');
    case Qt::Key_Semicolon: return quint32(';');
    case Qt::Key_Apostrophe: return quint32('\'');
    case Qt::Key_BracketLeft: return quint32('[');
    case Qt::Key_BracketRight: return quint32(']');
    case Qt::Key_Backslash: return quint32('\\');
    case Qt::Key_QuoteLeft: return quint32('`');
    default: return std::nullopt;
    }
}

std::optional<quint32> KeySymbols::keysymOfName(const QString& name) {
    if (name.size() == 1) {
        const QChar c = name.at(0).toLower();
        // The range keeps other characters from being taken for the keysym of the same number:
        // U+FF08, a full-width parenthesis, would otherwise match BackSpace. keyCode() is asked
        // only whether a key exists, so 'a' passes although its code is 0.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && keyCode(c.unicode()))
            return c.unicode();
        return std::nullopt;
    }
    static const QHash<QString, quint32> names = [] {
        QHash<QString, quint32> n{
            {"space", ' '},         {"Return", 0xff0d},     {"Tab", 0xff09},        {"BackSpace", 0xff08},
            {"Escape", 0xff1b},     {"Insert", 0xff63},     {"Help", 0xff6a},       {"Home", 0xff50},
            {"Page_Up", 0xff55},    {"Prior", 0xff55},      {"Delete", 0xffff},     {"End", 0xff57},
            {"Page_Down", 0xff56},  {"Next", 0xff56},       {"Left", 0xff51},       {"Right", 0xff53},
            {"Down", 0xff54},       {"Up", 0xff52},         {"equal", '='},         {"minus", '-'},
            {"bracketright", ']'},  {"bracketleft", '['},   {"apostrophe", '\''},   {"semicolon", ';'},
            {"backslash", '\\'},   {"comma", ','},         {"slash", '/'},         {"period", '.'},
            {"grave", '`'},         {"less", '<'},          {"KP_Decimal", 0xffae}, {"KP_Multiply", 0xffaa},
            {"KP_Add", 0xffab},     {"KP_Divide", 0xffaf},  {"KP_Enter", 0xff8d},   {"KP_Subtract", 0xffad},
            {"KP_Equal", 0xffbd},
        };
        for (int i = 1; i <= 20; ++i)
            n.insert(QStringLiteral("F%1").arg(i), 0xffbe + i - 1);
        for (int i = 0; i <= 9; ++i)
            n.insert(QStringLiteral("KP_%1").arg(i), 0xffb0 + i);
        return n;
    }();
    // Longer names must match exactly, case included: "Left" is found, "left" is not.
    const auto found = names.constFind(name);
    if (found == names.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> KeySymbols::characters(quint32 keysym) {
    // Latin-1 keysyms are their code points; Unicode keysyms carry theirs under 0x01000000.
    char32_t code = 0;
    // Keysyms such as Return (0xff0d) and the control range 0x7f to 0x9f give no text. 0x010020ac
    // loses its offset and becomes U+20AC, the euro sign.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        code = keysym;
    else if (keysym >= 0x01000100 && keysym <= 0x0110ffff)
        code = keysym - 0x01000000;
    else
        return std::nullopt;
    return QString::fromUcs4(&code, 1);
}

} // namespace zenspan
