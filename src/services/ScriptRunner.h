#pragma once

#include <QString>
#include <exception>
#include <qcoro/qcorotask.h>

namespace zenspan {

// Why a script gave no result. Carries data only; callers turn it into report outcomes or an
// empty result.
class ScriptError : public std::exception {
public:
    enum class Kind {
        // The tool exited with a failure; `message()` is its error text, trimmed.
        failed,
        // The target application refused the script (automation permission missing).
        notAuthorized,
        // The script was still running when the runner's time-out passed.
        timedOut,
    };

    static ScriptError failed(QString message) { return ScriptError(Kind::failed, std::move(message)); }
    static ScriptError notAuthorized() { return ScriptError(Kind::notAuthorized, {}); }
    static ScriptError timedOut() { return ScriptError(Kind::timedOut, {}); }

    Kind kind() const { return m_kind; }
    // The tool's message for `failed`; empty otherwise.
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return "script error"; }

    friend bool operator==(const ScriptError& a, const ScriptError& b) {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    ScriptError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind;
    QString m_message;
};

// The script tool could not be started at all (missing, not executable, no resources): the
// system's error, as it reported it.
class ScriptToolStartError : public std::exception {
public:
    ScriptToolStartError(QString program, QString systemMessage)
        : m_program(std::move(program)), m_message(std::move(systemMessage)) {}
    const QString& program() const { return m_program; }
    const QString& systemMessage() const { return m_message; }
    const char* what() const noexcept override { return "script tool could not be started"; }

private:
    QString m_program;
    QString m_message;
};

// Runs a script text in the scripting tool of the desktop and returns what it printed.
class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;

    // The text the script printed on standard output, trimmed of white space and line breaks
    // at both ends. Throws ScriptError, or ScriptToolStartError when the tool cannot start.
    // Never blocks the calling thread.
    virtual QCoro::Task<QString> run(QString script) = 0;
};

} // namespace zenspan
