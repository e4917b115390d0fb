#include "platform/x11/X11Displays.h"

#include <algorithm>
#include <optional>

namespace zenspan {

namespace {
// The namespace of the name-based display UUIDs of this backing.
const QUuid kDisplayNamespace(QStringLiteral("{e2358987-f2fa-478b-9c40-818f63ebe34a}"));
constexpr int kEdidBlock = 128;
} // namespace

QUuid X11Displays::uuidFromEdid(const QByteArray& edid) {
    return QUuid::createUuidV5(kDisplayNamespace, QByteArray("edid:") + edid.left(kEdidBlock));
}

QUuid X11Displays::uuidFromMonitor(const QString& name, const QRect& geometry) {
    const QString key = QStringLiteral("monitor:%1:%2x%3+%4+%5")
                            .arg(name)
                            .arg(geometry.width())
                            .arg(geometry.height())
                            .arg(geometry.x())
                            .arg(geometry.y());
    return QUuid::createUuidV5(kDisplayNamespace, key.toUtf8());
}

QString X11Displays::edidProductName(const QByteArray& edid) {
    if (edid.size() < kEdidBlock)
        return {};
    // Four 18-byte descriptors from offset 54; a display descriptor starts with 0,0,0,tag.
    for (int offset = 54; offset + 18 <= 126; offset += 18) {
        const auto* d = reinterpret_cast<const unsigned char*>(edid.constData() + offset);
        if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0xFC) {
            QByteArray text(reinterpret_cast<const char*>(d + 5), 13);
            const int end = text.indexOf('\n');
            if (end >= 0)
                text.truncate(end);
            return QString::fromLatin1(text).trimmed();
        }
    }
    return {};
}

namespace {

bool sameMonitors(const std::vector<X11Monitor>& a, const std::vector<X11Monitor>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const X11Monitor& x, const X11Monitor& y) {
        return x.name == y.name && x.nameText == y.nameText && x.primary == y.primary && x.geometry == y.geometry
               && x.millimetres == y.millimetres && x.outputs == y.outputs && x.edid == y.edid;
    });
}

} // namespace

std::vector<X11Display> X11Displays::fromMonitors(const std::vector<X11Monitor>& monitors) {
    // The displays depend on the monitors alone, and the monitors seldom change: the latest
    // answer serves again for the same monitors (each UUID is a hash worth keeping).
    struct Latest {
        std::vector<X11Monitor> monitors;
        std::vector<X11Display> displays;
    };
    thread_local std::optional<Latest> latest;
    if (latest && sameMonitors(latest->monitors, monitors))
        return latest->displays;
    std::vector<X11Display> out = describe(monitors);
    latest = Latest{monitors, out};
    return out;
}

std::vector<X11Display> X11Displays::describe(const std::vector<X11Monitor>& monitors) {
    std::vector<X11Display> out;
    bool anyPrimary = false;
    for (const X11Monitor& m : monitors)
        anyPrimary = anyPrimary || m.primary;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const X11Monitor& m = monitors[i];
        X11Display d;
        d.id = m.name;
        d.frame = m.geometry;
        d.isMain = anyPrimary ? m.primary : i == 0;
        const QString model = edidProductName(m.edid);
        d.name = model.isEmpty() ? m.nameText : model;
        d.uuidFromEdid = m.edid.size() >= kEdidBlock;
        d.uuid = d.uuidFromEdid ? uuidFromEdid(m.edid) : uuidFromMonitor(m.nameText, m.geometry);
        out.push_back(d);
    }
    // Two monitors connected at once with one EDID (a model that carries no serial number) are
    // still two displays: each one's UUID takes its connector too.
    for (size_t i = 0; i < out.size(); ++i) {
        bool twin = false;
        for (size_t j = 0; j < out.size(); ++j)
            twin = twin || (j != i && out[i].uuidFromEdid && out[j].uuidFromEdid && monitors[j].edid == monitors[i].edid);
        if (twin)
            out[i].uuid = QUuid::createUuidV5(kDisplayNamespace, QByteArray("edid:") + monitors[i].edid.left(kEdidBlock)
                                                                     + QByteArray(":connector:") + monitors[i].nameText.toUtf8());
    }
    // Two monitors of one model carry one model name: each is named with its connector too, so
    // that two displays never share a name and a size (which would make them one display).
    std::vector<bool> twin(out.size(), false);
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t j = 0; j < out.size(); ++j)
            twin[i] = twin[i] || (out[j].name == out[i].name && out[j].uuid != out[i].uuid);
    for (size_t i = 0; i < out.size(); ++i)
        if (twin[i] && out[i].name != monitors[i].nameText)
            out[i].name += QStringLiteral(" (%1)").arg(monitors[i].nameText);
    return out;
}

std::vector<X11Display> X11Displays::read(X11Connection& connection) {
    return fromMonitors(connection.monitors());
}

} // namespace zenspan
