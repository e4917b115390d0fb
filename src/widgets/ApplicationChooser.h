#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QListWidget;

namespace zenspan {

class DesktopEntries;

// A dialog that lets the user pick installed applications, one or several as the caller asks:
// each with its icon and name, a search field that filters by name or identifier.
// The confirming button carries the prompt ("Add", "Choose"). The search field has the focus:
// Down and Up choose the next or previous application shown, Return adds what is chosen (the
// first application shown when nothing is).
//
// Object names: "applicationSearch", "applicationList", "chooseButton", "cancelButton".
class ApplicationChooser final : public QDialog {
    Q_OBJECT
public:
    struct Application {
        QString bundleID;
        QString name;
        QIcon icon;
    };

    // How many applications the user picks: exactly one, or one or more.
    enum class Selection { one, many };

    ApplicationChooser(QList<Application> applications, const QString& prompt, QWidget* parent = nullptr,
                       Selection selection = Selection::many);

    // The installed applications the user may pick: application entries that are shown in menus,
    // by name.
    static QList<Application> installedApplications(DesktopEntries& entries);
    static QList<Application> installedApplications();

    // The identifiers of the chosen rows, in list order, each once.
    QStringList chosenBundleIDs() const;

    // Shows a free-standing chooser over the installed applications and returns at once.
    // `completion` runs once on the GUI thread with the chosen identifiers, or an empty list when
    // the user cancels or the dialog goes away.
    static ApplicationChooser* chooseApplications(const QString& prompt, std::function<void(QStringList)> completion,
                                                  QWidget* parent = nullptr, Selection selection = Selection::many);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter(const QString& text);
    // Chooses the next (step 1) or previous (-1) application the search leaves, alone.
    void moveCurrent(int step);

    QList<Application> m_applications;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
};

} // namespace zenspan
