#pragma once

#include "capture/CaptureDraft.h"
#include "screens/ScreenEnvironment.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zenspan {

class ColorPalette;
class Workspace;

// The sheet's header: the viewfinder badge, "Capture current workspace" and the count line.
// Object names: "captureHeader", "captureTitle", "captureCountLine".
class CaptureHeader final : public QWidget {
    Q_OBJECT
public:
    explicit CaptureHeader(const CaptureDraft& draft, QWidget* parent = nullptr);

private:
    QLabel* m_count = nullptr;
};

// "Name" with its text field, and the colour palette in one row of eleven.
// Object names: "captureNameField", "colorPalette".
class NameAndColorRow final : public QWidget {
    Q_OBJECT
public:
    NameAndColorRow(const QString& name, WorkspaceColor color, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    ColorPalette* palette() const { return m_palette; }

signals:
    void nameEdited(const QString& name);
    void colorChosen(WorkspaceColor color);

private:
    QLineEdit* m_name = nullptr;
    ColorPalette* m_palette = nullptr;
};

// One candidate: a check box for whether it is included, the application's name with the
// window's title, and the details line. The whole row toggles. Unticked rows are greyed and
// tinted. Object names: "candidateRow" (property "candidateID"), "candidateCheckBox",
// "candidateTitle", "candidateDetails".
class CandidateRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumRowHeight = 44;

    explicit CandidateRow(const CaptureCandidate& candidate, QWidget* parent = nullptr);
    const CaptureCandidate& candidate() const { return m_candidate; }
    QCheckBox* checkBox() const { return m_check; }
    // The owner's binding: shows `included` (no signal).
    void setIncluded(bool included);

signals:
    void includedToggled(int candidateID, bool included);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    CaptureCandidate m_candidate;
    QCheckBox* m_check = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_details = nullptr;
};

// The candidates under "Windows to include" (or "Apps to include"), each but the last followed by
// a divider, in a list that grows with its rows up to 264 points and scrolls beyond; or the
// empty-list message. Object names: "candidateList", "candidateListTitle",
// "candidateListEmpty", "candidateScroll", "candidateDivider".
class CandidateList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumListHeight = 264;

    explicit CandidateList(const CaptureDraft& draft, QWidget* parent = nullptr);
    const QList<CandidateRow*>& rows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }

signals:
    void includedToggled(int candidateID, bool included);

private:
    QList<CandidateRow*> m_rows;
    QScrollArea* m_scroll = nullptr;
};

// The capture sheet (window-modal): asks a fresh capture coordinator for a draft when first
// shown, lets the user name it, pick its colour and choose the windows (or, in limited mode,
// the applications) to include, and saves it as a new workspace with "Save Workspace". After a
// successful save the windows left out are recorded as outside the new workspace, `onSaved`
// runs and the sheet closes; a failed save shows "Couldn't save the workspace" and keeps every
// edit. "Cancel" (Escape) closes it without storing anything. While the draft is being built
// only a progress indicator shows, and Escape and Return do nothing.
//
// Object names: "captureSheet", "captureProgress", CaptureHeader, NameAndColorRow,
// CandidateList, "captureHotkeyLine", "captureCancelButton", "captureSaveButton",
// "captureErrorAlert" (the alert while shown).
class CaptureSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 640;
    using SavedAction = std::function<void(Workspace& workspace)>;

    CaptureSheet(ScreenEnvironment environment, SavedAction onSaved, QWidget* parent = nullptr);
    ~CaptureSheet() override;

    // None while the draft is being built.
    const std::optional<CaptureDraft>& draft() const { return m_draft; }
    // Shows the draft for editing (what the building task does when the draft is ready).
    void setDraft(const CaptureDraft& draft);
    // The message of the last failed save while its alert shows.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // "Save Workspace": does nothing without a draft.
    void save();
    // Starts building the draft (done by itself when the sheet is first shown).
    void startBuildingDraft();

    QPushButton* saveButton() const { return m_save; }

signals:
    void draftChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void draftBuilt(const CaptureDraft& draft);
    // Whether the sheet is on screen at the place the window system last told it.
    bool shownAtItsPlace() const;
    // Lays out a draft built before the sheet was shown at its place, once it is (or `anyway`).
    void layOutBuiltDraft(bool anyway);
    static constexpr int kPlaceWait = 500; // ms
    void rebuildEditor();
    void updateSaveButton();
    void setIncluded(int candidateID, bool included);
    void showError(const QString& message);

    ScreenEnvironment m_env;
    SavedAction m_onSaved;
    std::optional<CaptureDraft> m_draft;
    // Built before the sheet was first on screen at its place: shown once it is.
    std::optional<CaptureDraft> m_builtDraft;
    std::optional<QString> m_errorMessage;
    bool m_started = false;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_editor = nullptr;
    QLabel* m_hotkeyLine = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    CandidateList* m_list = nullptr;
};

} // namespace zenspan
