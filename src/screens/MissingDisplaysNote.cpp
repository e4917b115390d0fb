/*
 * Warns which of a workspace's saved displays are not connected, and hides itself when there is
 * nothing to report. Changes to the workspace and to the connected displays both lead to
 * refresh(), which asks the static text() for the wording and applies it. No result is kept
 * between calls, so either signal is enough to bring the note up to date.
 */
#include "screens/MissingDisplaysNote.h"

#include "widgets/AppStyle.h"
#include "widgets/SymbolIcons.h"
#include "model/AppState.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceDisplays.h"
#include "model/WorkspaceWatch.h"
#include "support/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>

namespace zenspan {

MissingDisplaysNote::MissingDisplaysNote(Workspace* workspace, AppState& appState, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_appState(appState) {
    setObjectName(QStringLiteral("missingDisplaysNote"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("display.trianglebadge.exclamationmark"), 16,
                                        AppStyle::orange(), devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("missingDisplaysText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(AppStyle::font(AppStyle::TextStyle::callout));
    AppStyle::setTextColor(m_text, AppStyle::statusText(AppStyle::Status::caution, this));
    row->addWidget(m_text, 1);

    auto* watch = new WorkspaceWatch(workspace, this);
    connect(watch, &WorkspaceWatch::changed, this, &MissingDisplaysNote::refresh);
    connect(&appState, &AppState::connectedDisplaysChanged, this, &MissingDisplaysNote::refresh);
    // Sets the first text and visibility, since neither signal has to fire for a workspace that
    // stays as it is.
    refresh();
}

// No value means that nothing is missing, which refresh() turns into hiding. Missing displays "A"
// and "B" give a text starting "A, B not connected".
std::optional<QString> MissingDisplaysNote::text(const Workspace& workspace, const QList<DisplayInfo>& connected) {
    const QList<DisplayRef> missing = missingDisplays(workspace, connected);
    if (missing.isEmpty())
        return std::nullopt;
    QStringList names;
    for (const DisplayRef& display : missing)
        names.append(display.name);
    //: Detail view: %1 lists the names of saved displays that are not connected
    return localized("%1 not connected — its windows go to the main display until it's back.")
        .arg(names.join(QStringLiteral(", ")));
}

void MissingDisplaysNote::refresh() {
    // The null and deleted tests come before the dereference; a removed workspace gives the same
    // result as one with all its displays connected.
    const std::optional<QString> note =
        m_workspace && !m_workspace->isDeleted() ? text(*m_workspace, m_appState.connectedDisplays()) : std::nullopt;
    m_text->setText(note.value_or(QString()));
    // Hides the whole widget, icon included, so that it takes no room in a surrounding layout.
    setVisible(note.has_value());
}

} // namespace zenspan
