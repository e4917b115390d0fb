#pragma once

#include "services/ScriptRunner.h"

#include <QList>
#include <QStringList>
#include <variant>

namespace zenspan {

// Records every script and answers from a queue: a text is printed output, a ScriptError is
// thrown. With the queue empty a script prints nothing.
class FakeScriptRunner : public ScriptRunner {
public:
    using Answer = std::variant<QString, ScriptError>;

    QCoro::Task<QString> run(QString script) override {
        scripts.append(script);
        if (answers.isEmpty())
            co_return QString();
        Answer answer = answers.takeFirst();
        if (auto* error = std::get_if<ScriptError>(&answer))
            throw *error;
        co_return std::get<QString>(answer);
    }

    QStringList scripts;
    QList<Answer> answers;
};

} // namespace zenspan
