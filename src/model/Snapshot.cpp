/*
 * Keeps a snapshot's small columns in one struct and its layouts and pictures as encoded bytes in
 * two large slots. The byte getters have the base class load a slot before returning it, and
 * windows() and thumbnails() decode those bytes again on each call. Setters change the member
 * first and then call didWrite() or didWriteLarge(), which mark the change for saving and notify.
 * loadLarge() fills the members without doing either.
 */
#include "model/Snapshot.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zenspan {

namespace {
// Slot numbers are bit positions in the base class's dirty and loaded masks, so the two must
// differ.
constexpr int kWindowsSlot = 0;
constexpr int kThumbnailsSlot = 1;
}

QString Snapshot::rawValue(Reason reason)
{
    switch (reason) {
    case Reason::manual: return QStringLiteral("manual");
    case Reason::autoSave: return QStringLiteral("autoSave");
    case Reason::rule: return QStringLiteral("rule");
    }
    return QStringLiteral("manual");
}

std::optional<Snapshot::Reason> Snapshot::reasonFromRaw(const QString& raw)
{
    for (Reason r : {Reason::manual, Reason::autoSave, Reason::rule}) {
        if (rawValue(r) == raw)
            return r;
    }
    return std::nullopt;
}

Snapshot::Snapshot(Reason reason, const QList<WindowLayout>& windows, const QDateTime& date,
                   const std::optional<QString>& title, QObject* parent)
    : WorkspaceChild(Kind::snapshot, parent)
{
    // Members are set directly, not through setters, so building a snapshot emits no changed() and
    // marks nothing dirty.
    m_f.id = QUuid::createUuid();
    m_f.title = title;
    m_f.createdAt = date;
    m_f.reasonRaw = rawValue(reason);
    m_windowsData = WindowLayout::encodeList(windows);
}

Snapshot::Snapshot(const Fields& fields, const QByteArray& windowsData,
                   const std::optional<QByteArray>& thumbnailsData, QObject* parent)
    : WorkspaceChild(Kind::snapshot, parent), m_f(fields), m_windowsData(windowsData),
      m_thumbnailsData(thumbnailsData)
{
}

// The member name itself becomes the signal's text, so renaming a member of Fields also changes
// what listeners receive.
#define ZENSPAN_SETTER(Type, setter, field)                                                   \
    void Snapshot::setter(Type v)                                                             \
    {                                                                                         \
        m_f.field = v;                                                                        \
        didWrite(#field);                                                                     \
    }

ZENSPAN_SETTER(const QUuid&, setId, id)
ZENSPAN_SETTER(const QDateTime&, setCreatedAt, createdAt)
ZENSPAN_SETTER(const QString&, setReasonRaw, reasonRaw)
ZENSPAN_SETTER(const std::optional<QString>&, setTitle, title)

#undef ZENSPAN_SETTER

QByteArray Snapshot::windowsData() const
{
    ensureLargeLoaded(kWindowsSlot);
    return m_windowsData;
}

void Snapshot::setWindowsData(const QByteArray& v)
{
    m_windowsData = v;
    // Goes up before the signal, so a listener that compares revisions already sees the new
    // number. loadLarge() leaves it alone, since loading is not a write.
    ++m_windowsRevision;
    didWriteLarge("windowsData", kWindowsSlot);
}

std::optional<QByteArray> Snapshot::thumbnailsData() const
{
    ensureLargeLoaded(kThumbnailsSlot);
    return m_thumbnailsData;
}

void Snapshot::setThumbnailsData(const std::optional<QByteArray>& v)
{
    m_thumbnailsData = v;
    didWriteLarge("thumbnailsData", kThumbnailsSlot);
}

void Snapshot::loadLarge(int slot, std::optional<QByteArray> value)
{
    if (slot == kWindowsSlot)
        m_windowsData = value.value_or(QByteArray());
    else if (slot == kThumbnailsSlot)
        m_thumbnailsData = std::move(value);
}

Snapshot::Reason Snapshot::reason() const
{
    return reasonFromRaw(m_f.reasonRaw).value_or(Reason::manual);
}

QList<WindowLayout> Snapshot::windows() const
{
    return WindowLayout::decodeList(windowsData()).value_or(QList<WindowLayout>());
}

void Snapshot::update(const QList<WindowLayout>& windows, const std::optional<QString>& title,
                      const QDateTime& date)
{
    // Each setter emits on its own: a listener called for windowsData still reads the old title
    // and date.
    setWindowsData(WindowLayout::encodeList(windows));
    setTitle(title);
    setCreatedAt(date);
}

QList<std::optional<QByteArray>> Snapshot::thumbnails() const
{
    const std::optional<QByteArray> data = thumbnailsData();
    if (!data)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QList<std::optional<QByteArray>> pictures;
    const QJsonArray array = doc.array();
    pictures.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (v.isNull()) {
            pictures.append(std::nullopt);
        } else if (v.isString()) {
            auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            // One bad entry discards the whole list, since skipping it would shift later pictures
            // onto the wrong layouts.
            if (!decoded)
                return {};
            pictures.append(decoded.decoded);
        } else {
            return {};
        }
    }
    return pictures;
}

void Snapshot::setThumbnails(const QList<std::optional<QByteArray>>& pictures)
{
    const bool any = std::any_of(pictures.begin(), pictures.end(),
                                 [](const std::optional<QByteArray>& p) { return p.has_value(); });
    // A list of two empty entries is stored as no value, so thumbnails() later returns an empty
    // list, not two entries.
    if (!any) {
        setThumbnailsData(std::nullopt);
        return;
    }
    QJsonArray array;
    // Nulls hold the places: a picture with the bytes "abc" followed by none becomes
    // ["YWJj",null].
    for (const auto& p : pictures)
        array.append(p ? QJsonValue(QString::fromLatin1(p->toBase64())) : QJsonValue(QJsonValue::Null));
    setThumbnailsData(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace zenspan
