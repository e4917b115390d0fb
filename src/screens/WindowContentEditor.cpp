/*
 * Builds one text box per saved window and keeps unsaved drafts while the windows are refreshed
 * from outside. setItems compares the new list with the present editors: on a match each item goes
 * to ItemEditor::setItem, otherwise rebuild replaces the editors and their drafts are lost.
 * "Apply" only calls the callback with the index and the draft; the editor's own item stays as it
 * was until setItems brings a new one.
 */
#include "screens/WindowContentEditor.h"

#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zenspan {

namespace {

// Same windows, same kinds, same order: the editors can stay.
bool sameShape(const QList<WindowContentItem>& a, const QList<ItemEditor*>& editors) {
    // Equal sizes come first, because the loop reads both lists at the same position.
    if (a.size() != editors.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const WindowLayout& x = a[i].layout;
        const WindowLayout& y = editors[i]->item().layout;
        // A window without state counts as kind -1, so gaining or losing its state forces a
        // rebuild. The kind label and the box height are set only in the editor's constructor and
        // would be out of date otherwise.
        const int kindX = x.state ? int(x.state->kind()) : -1;
        const int kindY = y.state ? int(y.state->kind()) : -1;
        if (a[i].index != editors[i]->item().index || kindX != kindY)
            return false;
    }
    return true;
}

} // namespace

ItemEditor::ItemEditor(const WindowContentItem& item, std::optional<int> heading, Apply apply, QWidget* parent)
    : QWidget(parent), m_item(item), m_apply(std::move(apply)) {
    setObjectName(QStringLiteral("itemEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    if (heading) {
        auto* title = new QLabel(localized("Window %1").arg(*heading), this);
        title->setObjectName(QStringLiteral("itemHeading"));
        title->setFont(AppStyle::font(AppStyle::TextStyle::caption, QFont::Medium));
        header->addWidget(title);
    }
    auto* kind = new QLabel(WindowContentText::kindLabel(item.layout), this);
    kind->setObjectName(QStringLiteral("itemKind"));
    kind->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(kind, AppStyle::secondary(this));
    header->addWidget(kind);
    header->addStretch(1);
    layout->addLayout(header);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("itemText"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(AppStyle::font(AppStyle::TextStyle::callout).pointSizeF());
    m_text->setFont(mono);
    m_text->setFixedHeight(WindowContentText::textBoxHeight(item.layout) + 8);
    // Filled before textChanged is connected; the updateButtons call at the end of the constructor
    // sets the first visibility.
    m_text->setPlainText(savedText());
    layout->addWidget(m_text);

    m_buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* revert = new HoverButton(localized("Revert"), HoverButtonStyle::Look::automatic, m_buttons);
    revert->setObjectName(QStringLiteral("itemRevert"));
    auto* applyButton = new HoverButton(localized("Apply"), HoverButtonStyle::Look::automatic, m_buttons);
    applyButton->setObjectName(QStringLiteral("itemApply"));
    buttons->addWidget(revert);
    buttons->addWidget(applyButton);
    buttons->addStretch(1);
    layout->addWidget(m_buttons);

    connect(m_text, &QPlainTextEdit::textChanged, this, &ItemEditor::updateButtons);
    connect(revert, &QPushButton::clicked, this, [this] { setDraft(savedText()); });
    connect(applyButton, &QPushButton::clicked, this, [this] {
        // The caller may rebuild this editor while applying: copy what it needs first.
        const Apply apply = m_apply;
        const int index = m_item.index;
        const QString text = draft();
        if (apply)
            apply(index, text);
    });
    updateButtons();
}

// A window without editable text reads as an empty string, so its draft starts empty and counts as
// unedited.
QString ItemEditor::savedText() const { return WindowContentText::text(m_item.layout).value_or(QString()); }
QString ItemEditor::draft() const { return m_text->toPlainText(); }
void ItemEditor::setDraft(const QString& text) {
    // Equal text is not set again, because setPlainText resets the cursor and the undo history.
    if (m_text->toPlainText() != text)
        m_text->setPlainText(text);
}
bool ItemEditor::isEdited() const { return draft() != savedText(); }

void ItemEditor::setItem(const WindowContentItem& item) {
    // Read before m_item is replaced, since savedText works from m_item. With "a" saved and "b" in
    // the box, a new item that still says "a" leaves "b" alone, while one that says "c" puts "c"
    // in the box.
    const QString before = savedText();
    m_item = item;
    if (savedText() != before)
        setDraft(savedText());
    // Needed even when the box did not change: once an applied draft "b" comes back as the saved
    // text, no textChanged is emitted, yet the buttons have to disappear.
    updateButtons();
}

void ItemEditor::updateButtons() { m_buttons->setVisible(isEdited()); }

WindowContentEditor::WindowContentEditor(const QList<Item>& items, bool isActive, ItemEditor::Apply apply, QWidget* parent)
    : QWidget(parent), m_apply(std::move(apply)) {
    setObjectName(QStringLiteral("windowContentEditor"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 8);
    m_layout->setSpacing(12);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("contentEditorFooter"));
    AppStyle::makeCaption(m_footer);
    m_layout->addWidget(m_footer);
    // The footer has to be in the layout by now, as rebuild inserts the editors in front of it.
    setItems(items, isActive);
}

void WindowContentEditor::rebuild(const QList<Item>& items) {
    // Hiding takes the old editors out of sight at once. Their deletion waits for the event loop,
    // because a click on "Apply" in one of them may be what led here.
    for (ItemEditor* editor : m_editors) {
        editor->hide();
        editor->deleteLater();
    }
    m_editors.clear();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The heading counts positions in this list from 1 and is independent of the item's index;
        // a single item gets none.
        const std::optional<int> heading = items.size() < 2 ? std::nullopt : std::optional<int>(int(i) + 1);
        auto* editor = new ItemEditor(items[i], heading, m_apply, this);
        // Position i lies ahead of old editors still awaiting deletion and of the footer, so the
        // new ones keep the order of the items.
        m_layout->insertWidget(int(i), editor);
        editor->show();
        m_editors.append(editor);
    }
}

void WindowContentEditor::setItems(const QList<Item>& items, bool isActive) {
    if (sameShape(items, m_editors)) {
        for (qsizetype i = 0; i < items.size(); ++i)
            m_editors[i]->setItem(items[i]);
    } else {
        rebuild(items);
    }
    m_footer->setText(WindowContentText::footer(isActive, items));
}

} // namespace zenspan
