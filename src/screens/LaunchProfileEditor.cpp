/*
 * Binds one launch profile to a small form and keeps both in step. The application's kind picks
 * the fields once, in the constructor; after that, typing writes the profile and calls the save
 * callback, while the profile's changed signal runs refresh() to bring in values set elsewhere.
 * Since an edit may come back as a refresh, fields are rewritten only when their content differs
 * from the profile's.
 */
#include "screens/LaunchProfileEditor.h"

#include "model/LaunchProfile.h"
#include "services/LaunchProfileContent.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zenspan {

QString LaunchProfileEditor::urlsText(const QStringList& urls) { return urls.join(QLatin1Char('\n')); }

QStringList LaunchProfileEditor::urlsFromText(const QString& text) { return text.split(QLatin1Char('\n')); }

LaunchProfileEditor::LaunchProfileEditor(LaunchProfile* profile, LaunchProfileUse use, std::function<void()> save,
                                         PathRow::Chooser chooser, QWidget* parent)
    : QWidget(parent), m_profile(profile), m_use(use), m_save(std::move(save)) {
    setObjectName(QStringLiteral("launchProfileEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(AppStyle::font(AppStyle::TextStyle::callout).pointSizeF());

    // The path callbacks are kept by the rows and may run after the profile is gone, so they copy
    // this guarded pointer. The pathRow helper itself captures by reference and is called only
    // within this constructor.
    const QPointer<LaunchProfile> weak(profile);
    const std::function<void()> saveAction = m_save;
    auto pathRow = [&](const QString& label, bool folders) {
        PathRow::Getter get = [weak, folders]() -> std::optional<QString> {
            if (!weak)
                return std::nullopt;
            return folders ? weak->folderPath() : weak->filePath();
        };
        PathRow::Setter set = [weak, folders](const std::optional<QString>& path) {
            // Two separate tests: the guarded pointer turns null when the object is destroyed,
            // while isDeleted() covers a profile that still exists as an object but has been
            // removed.
            if (!weak || weak->isDeleted())
                return;
            if (folders)
                weak->setFolderPath(path);
            else
                weak->setFilePath(path);
        };
        auto* row = new PathRow(label, get, set, folders, saveAction, chooser, this);
        m_paths.append(row);
        layout->addWidget(row);
    };

    // Without a profile the kind is looked up for an empty id, and the form is still built.
    switch (LaunchProfileContent::kind(profile ? profile->bundleID() : QString())) {
    case LaunchProfileKind::browser: {
        auto* hint = new QLabel(localized("URLs — opened as tabs of one new window, one per line"), this);
        AppStyle::makeCaption(hint);
        layout->addWidget(hint);
        m_urls = new QPlainTextEdit(this);
        m_urls->setObjectName(QStringLiteral("profileUrls"));
        m_urls->setFont(mono);
        m_urls->setFixedHeight(64);
        // Filled before the signal is connected. In the other order, setPlainText() would emit
        // textChanged and the initial text would be handled as an edit.
        m_urls->setPlainText(urlsText(profile ? profile->urls() : QStringList()));
        connect(m_urls, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_profile || m_profile->isDeleted())
                return;
            const QStringList urls = urlsFromText(m_urls->toPlainText());
            // textChanged can also fire when the text itself stays the same, for example on
            // formatting, so an unchanged list neither writes nor saves.
            if (urls == m_profile->urls())
                return;
            m_profile->setUrls(urls);
            if (m_save)
                m_save();
        });
        layout->addWidget(m_urls);
        break;
    }
    case LaunchProfileKind::terminal: {
        pathRow(localized("Folder"), true);
        auto* form = new QFormLayout;
        form->setContentsMargins(0, 0, 0, 0);
        m_command = new QLineEdit(this);
        m_command->setObjectName(QStringLiteral("profileCommand"));
        m_command->setPlaceholderText(localized("Runs after cd, e.g. npm run dev"));
        m_command->setFont(mono);
        m_command->setText(profile ? profile->terminalCommand().value_or(QString()) : QString());
        // textEdited reports only the user's edits, not setText(). That is why refresh() can set
        // this field without blocking signals, unlike the URL box.
        connect(m_command, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (!m_profile || m_profile->isDeleted())
                return;
            // An empty field is stored as no command, and reading turns no command back into an
            // empty text, so clearing the field removes the command.
            m_profile->setTerminalCommand(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
            if (m_save)
                m_save();
        });
        form->addRow(localized("Command"), m_command);
        layout->addLayout(form);
        break;
    }
    case LaunchProfileKind::other:
        pathRow(localized("Folder"), true);
        pathRow(localized("File"), false);
        break;
    }

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("profileCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    AppStyle::makeCaption(m_caption);
    layout->addWidget(m_caption);
    // Needs m_caption, so it comes after the label is created. It also sets the colour and the
    // "unused" property.
    setUse(use);

    if (profile)
        connect(profile, &LaunchProfile::changed, this, &LaunchProfileEditor::refresh);
}

// Changes the caption alone; the fields stay editable even when the profile is unused.
void LaunchProfileEditor::setUse(LaunchProfileUse use) {
    m_use = use;
    m_caption->setText(LaunchProfileUses::caption(use, m_profile ? m_profile->appName() : QString()));
    m_caption->setProperty("unused", use == LaunchProfileUse::unused);
    AppStyle::setTextColor(m_caption, use == LaunchProfileUse::unused
                                          ? AppStyle::statusText(AppStyle::Status::caution, this)
                                          : AppStyle::secondary(this));
}

void LaunchProfileEditor::refresh() {
    if (!m_profile)
        return;
    // Changes made elsewhere show; what the user is typing is left alone when it reads the same.
    if (m_urls && urlsFromText(m_urls->toPlainText()) != m_profile->urls()) {
        // setPlainText() emits textChanged, whose handler would treat the incoming value as an
        // edit and could save it. The block ends with this scope.
        const QSignalBlocker block(m_urls);
        m_urls->setPlainText(urlsText(m_profile->urls()));
    }
    // Compared first because setText() moves the cursor to the end, which would disturb typing in
    // the middle of the command.
    if (m_command && m_command->text() != m_profile->terminalCommand().value_or(QString()))
        m_command->setText(m_profile->terminalCommand().value_or(QString()));
    for (PathRow* row : m_paths)
        row->refresh();
}

} // namespace zenspan
