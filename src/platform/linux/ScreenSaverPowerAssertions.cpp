#include "platform/linux/ScreenSaverPowerAssertions.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <qcoro/qcorodbuspendingcall.h>

namespace zenspan {

ScreenSaverPowerAssertions::ScreenSaverPowerAssertions(QDBusConnection bus, QString service, QString path)
    : m_state(std::make_shared<State>(State{std::move(bus), std::move(service), std::move(path), nullptr, 1, {}})) {}

ScreenSaverPowerAssertions::~ScreenSaverPowerAssertions() {
    // The fallback lives only as long as this object; an answer that arrives later (the task
    // holds the shared state) must not reach it.
    m_state->fallback = nullptr;
}

void ScreenSaverPowerAssertions::setFallback(PowerAssertions* fallback) { m_state->fallback = fallback; }

QCoro::Task<std::optional<PowerAssertions::AssertionID>>
ScreenSaverPowerAssertions::createAssertion(AssertionType type, QString name) {
    // The state is shared with this task, so it stays valid whatever happens to the object
    // while the desktop answers.
    const std::shared_ptr<State> state = m_state;
    if (state->bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(state->service, state->path,
                                                           QString::fromLatin1(interfaceName),
                                                           QStringLiteral("Inhibit"));
        call << QString::fromLatin1(applicationName) << name;
        QDBusPendingCall pending = state->bus.asyncCall(call);
        const QDBusMessage reply = co_await pending;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
            && reply.arguments().first().metaType() == QMetaType::fromType<uint>()) {
            const AssertionID id = state->nextID++;
            state->held.insert(id, Held{false, reply.arguments().first().toUInt()});
            co_return id;
        }
    }
    if (PowerAssertions* fallback = state->fallback) {
        const auto fallbackID = co_await fallback->createAssertion(type, name);
        if (fallbackID) {
            const AssertionID id = state->nextID++;
            state->held.insert(id, Held{true, *fallbackID});
            co_return id;
        }
    }
    co_return std::nullopt;
}

void ScreenSaverPowerAssertions::releaseAssertion(AssertionID id) {
    const auto it = m_state->held.constFind(id);
    if (it == m_state->held.constEnd())
        return;
    const Held held = *it;
    m_state->held.erase(it);
    if (held.viaFallback) {
        if (m_state->fallback)
            m_state->fallback->releaseAssertion(held.cookie);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(m_state->service, m_state->path,
                                                       QString::fromLatin1(interfaceName),
                                                       QStringLiteral("UnInhibit"));
    call << uint(held.cookie);
    // Nobody waits for the answer; the desktop drops the inhibition when it reads the call.
    m_state->bus.asyncCall(call);
}

} // namespace zenspan
