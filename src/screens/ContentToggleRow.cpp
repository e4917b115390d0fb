/*
 * Shows one checkbox that mirrors and edits a workspace's list of bundle IDs whose content is off.
 * The state lives in the workspace: refresh() reads it into the box, and a change of the box
 * writes it back with setContent() and then calls the save callback. The workspace is held weakly,
 * so once it is gone the row remains but changes nothing.
 */
#include "screens/ContentToggleRow.h"

#include "model/Workspace.h"
#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/PlainText.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace zenspan {

// The documents case breaks out to the last return, which also gives a value outside the enum a
// usable text.
QString ContentToggleRow::label(AppContentToggle kind) {
    switch (kind) {
    case AppContentToggle::tabs: return localized("Restore tabs");
    case AppContentToggle::folders: return localized("Restore folders");
    case AppContentToggle::documents: break;
    }
    return localized("Reopen documents & projects");
}

ContentToggleRow::ContentToggleRow(Workspace* workspace, const QString& bundleID, AppContentToggle kind,
                                   std::function<void()> save, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_bundleID(bundleID), m_save(std::move(save)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_toggle = new QCheckBox(PlainText::withoutMnemonic(label(kind)), this);
    m_toggle->setObjectName(QStringLiteral("contentToggle"));
    m_toggle->setProperty("kind", kind == AppContentToggle::tabs      ? QStringLiteral("tabs")
                                  : kind == AppContentToggle::folders ? QStringLiteral("folders")
                                                                      : QStringLiteral("documents"));
    m_toggle->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    m_toggle->setToolTip(localized("Off: the windows are still placed, their content isn't saved or reopened"));
    row->addWidget(m_toggle);
    row->addStretch(1);
    refresh();
    // The list is changed before the callback runs, so that what the callback saves includes the
    // change.
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_workspace || m_workspace->isDeleted())
            return;
        m_workspace->setContent(on, m_bundleID);
        if (m_save)
            m_save();
    });
}

void ContentToggleRow::refresh() {
    if (!m_workspace)
        return;
    // Without the blocker, reading the state would fire toggled(), which writes it back and saves.
    // The list holds the exceptions: with only A in it, A's box is unchecked and B's is checked.
    const QSignalBlocker block(m_toggle);
    m_toggle->setChecked(!m_workspace->contentOffBundleIDs().contains(m_bundleID));
}

} // namespace zenspan
