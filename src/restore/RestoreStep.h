#pragma once

#include <QString>
#include <QtGlobal>

namespace zenspan {

// The step a running restore is in, as the controller keeps it and the menu bar shows it.
// Equal when the kind and the payload of that kind are equal.
class RestoreStep {
public:
    enum class Kind {
        // An application that was not running is about to be launched (`app` is its name).
        launching,
        // `count` documents and saved contents are being reopened.
        reopening,
        // `done` of `total` saved windows have been handled by the placing step.
        placing,
        // The restore waits for the applications' windows to appear.
        waitingForWindows,
        // The restore has ended.
        finished,
    };

    static RestoreStep launching(const QString& app) { return RestoreStep(Kind::launching, app, 0, 0); }
    static RestoreStep reopening(int count) { return RestoreStep(Kind::reopening, {}, count, 0); }
    static RestoreStep placing(int done, int total) { return RestoreStep(Kind::placing, {}, done, total); }
    static RestoreStep waitingForWindows() { return RestoreStep(Kind::waitingForWindows, {}, 0, 0); }
    static RestoreStep finished() { return RestoreStep(Kind::finished, {}, 0, 0); }

    Kind kind() const { return m_kind; }
    // launching only.
    const QString& app() const { return m_app; }
    // reopening only.
    int count() const { return m_first; }
    // placing only.
    int done() const { return m_first; }
    int total() const { return m_second; }

    // The localized text: "Launching Safari…", "Reopening 4 items…", "Placing windows 3/7",
    // "Waiting for windows…", "Done".
    QString text() const;

    friend bool operator==(const RestoreStep&, const RestoreStep&) = default;

private:
    RestoreStep(Kind kind, QString app, int first, int second)
        : m_kind(kind), m_app(std::move(app)), m_first(first), m_second(second) {}

    // Only the payload of the kind is ever set; the others stay empty, so the defaulted
    // comparison compares exactly the kind's payload.
    Kind m_kind;
    QString m_app;
    int m_first = 0;
    int m_second = 0;
};

} // namespace zenspan
