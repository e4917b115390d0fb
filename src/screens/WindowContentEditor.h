#pragma once

#include "screens/WindowContentText.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zenspan {

// One saved window in the content editor: its heading ("Window 2", only with two items or
// more) and kind, a text box holding the draft, and "Revert" and "Apply" while the draft differs
// from the saved text. The draft is replaced by the saved text whenever that changes.
//
// Object names: "itemEditor", "itemHeading", "itemKind", "itemText", "itemRevert", "itemApply".
class ItemEditor final : public QWidget {
    Q_OBJECT
public:
    using Apply = std::function<void(int index, const QString& text)>;

    ItemEditor(const WindowContentItem& item, std::optional<int> heading, Apply apply, QWidget* parent = nullptr);

    // A new state of the same window: the draft follows the saved text only when it changed.
    void setItem(const WindowContentItem& item);
    const WindowContentItem& item() const { return m_item; }
    QString savedText() const;
    QString draft() const;
    void setDraft(const QString& text);
    bool isEdited() const;

private:
    void updateButtons();

    WindowContentItem m_item;
    Apply m_apply;
    QPlainTextEdit* m_text = nullptr;
    QWidget* m_buttons = nullptr;
};

// Edits, as plain text, what saved windows reopen on a Switch: a browser window's addresses, a
// terminal's folders, a project folder, a document. "Apply" hands the item's index and the text
// to the caller, which parses and stores it (WindowContentText::apply).
//
// Object names: "windowContentEditor", "contentEditorFooter", and those of ItemEditor.
class WindowContentEditor final : public QWidget {
    Q_OBJECT
public:
    using Item = WindowContentItem;

    WindowContentEditor(const QList<Item>& items, bool isActive, ItemEditor::Apply apply, QWidget* parent = nullptr);

    // The same windows in a newer state keep their drafts; other windows rebuild the editor.
    void setItems(const QList<Item>& items, bool isActive);
    QList<ItemEditor*> itemEditors() const { return m_editors; }

    static std::optional<QString> text(const WindowLayout& layout) { return WindowContentText::text(layout); }
    static WindowLayout apply(const QString& text, const WindowLayout& layout) {
        return WindowContentText::apply(text, layout);
    }

private:
    void rebuild(const QList<Item>& items);

    ItemEditor::Apply m_apply;
    QVBoxLayout* m_layout = nullptr;
    QList<ItemEditor*> m_editors;
    QLabel* m_footer = nullptr;
};

} // namespace zenspan
