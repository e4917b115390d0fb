#pragma once

#include <QStringList>
#include <QWidget>

namespace zenspan {

// Tells that the named applications have only their window positions saved and reopen their
// windows themselves only when they keep them across a quit.
//
// Object names: "layoutOnlyHint", "layoutOnlyHintText".
class LayoutOnlyHint final : public QWidget {
    Q_OBJECT
public:
    explicit LayoutOnlyHint(const QStringList& apps, QWidget* parent = nullptr);

    static QString text(const QStringList& apps);
};

} // namespace zenspan
