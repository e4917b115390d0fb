#pragma once

#include <QByteArray>
#include "support/Json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace zenspan {

// Saved content of a browser window.
struct BrowserWindowState {
    QStringList urls;          // tab addresses in tab order
    qint64 activeIndex = 0;    // index of the active tab in `urls`
    bool isPrivate = false;    // private (incognito) window

    friend bool operator==(const BrowserWindowState&, const BrowserWindowState&) = default;
    QJsonObject toJson() const;
    static std::optional<BrowserWindowState> fromJson(const QJsonValue& value,
                                                      QString* error = nullptr);
};

// Saved content of a window that shows one path: an editor project or document, a notes
// vault, a file-manager folder.
struct ProjectWindowState {
    QString path;

    friend bool operator==(const ProjectWindowState&, const ProjectWindowState&) = default;
    QJsonObject toJson() const;
    static std::optional<ProjectWindowState> fromJson(const QJsonValue& value,
                                                      QString* error = nullptr);
};

// Saved content of a terminal window.
struct TerminalWindowState {
    QStringList directories;          // working folder of each tab, in tab order
    std::optional<QString> command;   // command line to run when reopened

    friend bool operator==(const TerminalWindowState&, const TerminalWindowState&) = default;
    QJsonObject toJson() const;
    static std::optional<TerminalWindowState> fromJson(const QJsonValue& value,
                                                       QString* error = nullptr);
};

// What a saved window shows: exactly one of three kinds, each with its payload.
//
// JSON: {"<kind>": {"_0": <payload>}}, e.g. {"project":{"_0":{"path":"/a"}}}. This is the stored
// form of a saved window's content and of the "state" member of layouts in snapshots.
class WindowState {
public:
    enum class Kind { browser, project, terminal };
    using Payload = std::variant<BrowserWindowState, ProjectWindowState, TerminalWindowState>;

    // Message of the decoding failure when the object names no kind or more than one.
    static const QString invalidKeyCountMessage; // "Invalid number of keys found, expected one."

    WindowState(BrowserWindowState s) : m_payload(std::move(s)) {}
    WindowState(ProjectWindowState s) : m_payload(std::move(s)) {}
    WindowState(TerminalWindowState s) : m_payload(std::move(s)) {}

    Kind kind() const { return static_cast<Kind>(m_payload.index()); }
    const Payload& payload() const { return m_payload; }

    // The payload of that kind, or nullptr when the state is of another kind.
    const BrowserWindowState* browser() const { return std::get_if<BrowserWindowState>(&m_payload); }
    const ProjectWindowState* project() const { return std::get_if<ProjectWindowState>(&m_payload); }
    const TerminalWindowState* terminal() const { return std::get_if<TerminalWindowState>(&m_payload); }

    // One-line description for window rows: "3 tabs · private", "src", ...
    QString summary() const;
    // 0…1: how much two contents have in common (0 for different kinds; paths compare after
    // standardization; lists by their Jaccard index).
    double similarity(const WindowState& other) const;

    friend bool operator==(const WindowState&, const WindowState&) = default;

    QJsonObject toJson() const;
    // Fails when the object holds no kind member or more than one (with
    // `invalidKeyCountMessage`), when "_0" is missing, or when the payload is malformed. Members
    // that name no kind are ignored.
    static std::optional<WindowState> fromJson(const QJsonValue& value, QString* error = nullptr);

    // Compact JSON text, as stored in a window entry's content data.
    QByteArray encoded() const;
    // Absent when `data` is not a valid encoding; readers treat that as "no saved content".
    static std::optional<WindowState> decode(const QByteArray& data, QString* error = nullptr);

private:
    Payload m_payload;
};

size_t qHash(const WindowState& s, size_t seed = 0) noexcept;

} // namespace zenspan

// So that the value works with json::decode<T>, json::ObjectReader and the list codecs.
namespace zenspan::json {
template <>
struct Codec<WindowState> {
    static QJsonValue encode(const WindowState& v) { return v.toJson(); }
    static std::optional<WindowState> decode(const QJsonValue& v) { return WindowState::fromJson(v); }
};
} // namespace zenspan::json
