/*
 * Shows or hides a content widget under a clickable header row and turns a chevron to match. Mouse
 * presses reach the group through an event filter on the header, while the accessible press action
 * calls toggle() directly; both end in setExpanded(), which stores the state, updates content,
 * chevron and assistive technology, and then emits the signal. The header class carries Q_OBJECT
 * because its accessible interface is found by the class name its meta-object reports.
 */
#include "widgets/DisclosureGroup.h"

#include "widgets/SymbolIcons.h"
#include "support/Localization.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zenspan {

// The header row: one click target over its whole rectangle, and one accessible button.
class DisclosureHeader final : public QWidget {
    Q_OBJECT
public:
    explicit DisclosureHeader(DisclosureGroup* group) : QWidget(group), m_group(group) {}
    DisclosureGroup* group() const { return m_group; }

private:
    // Reads as null once the group is destroyed, so the accessible interface tests it before use.
    QPointer<DisclosureGroup> m_group;
};

namespace {

// The chevron, turned by `angle` degrees about its centre.
class Chevron final : public QLabel {
public:
    using QLabel::QLabel;
    void setAngle(qreal angle) {
        m_angle = angle;
        update();
    }
    qreal angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor color = palette().color(QPalette::WindowText);
        color.setAlphaF(0.6);
        const QRectF box(0, (height() - 10) / 2.0, 10, 10);
        // Rotation acts about the origin, so the box centre is moved there and back. Positive
        // angles turn clockwise on screen: 90 makes the right-pointing chevron point down.
        painter.translate(box.center());
        painter.rotate(m_angle);
        painter.translate(-box.center());
        SymbolIcons::paint(painter, box, QStringLiteral("chevron.right"), color);
    }

private:
    qreal m_angle = 0;
};

class DisclosureHeaderAccessible final : public QAccessibleWidget {
public:
    explicit DisclosureHeaderAccessible(DisclosureHeader* header) : QAccessibleWidget(header, QAccessible::Button) {}

    // Value and name are taken from the group at each query, so no copy has to be kept in step. A
    // label that is not a QLabel supplies its accessible name; without a label the base class
    // answers.
    QString text(QAccessible::Text t) const override {
        auto* header = static_cast<DisclosureHeader*>(widget());
        DisclosureGroup* group = header->group();
        if (t == QAccessible::Value && group)
            return DisclosureGroup::accessibilityValue(group->isExpanded());
        if (t == QAccessible::Name && group && group->label()) {
            if (auto* label = qobject_cast<QLabel*>(group->label()))
                return label->text();
            return group->label()->accessibleName();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        auto* header = static_cast<DisclosureHeader*>(widget());
        if (name == pressAction() && header->group())
            header->group()->toggle(); // at once, without the animation
    }
};

// Qt asks this factory about other objects too, so anything but the header gets null and is left
// to other factories. The string must match the class's qualified name, namespace included; that
// match is what makes the cast valid.
QAccessibleInterface* headerAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("zenspan::DisclosureHeader") && object && object->isWidgetType())
        return new DisclosureHeaderAccessible(static_cast<DisclosureHeader*>(object));
    return nullptr;
}

} // namespace

DisclosureGroup::DisclosureGroup(QWidget* label, QWidget* content, bool expanded, QWidget* parent)
    : QWidget(parent), m_expanded(expanded) {
    // Factories are registered for the whole process, so the static initialiser does it once,
    // however many groups are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(headerAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);

    m_header = new DisclosureHeader(this);
    m_header->setObjectName(QStringLiteral("disclosureHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_header->installEventFilter(this);
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    auto* chevron = new Chevron(m_header);
    chevron->setObjectName(QStringLiteral("disclosureChevron"));
    chevron->setFixedWidth(12);
    chevron->setMinimumHeight(12);
    chevron->setAngle(expanded ? 90 : 0);
    m_chevron = chevron;
    headerLayout->addWidget(chevron);
    headerLayout->addStretch(1);
    m_layout->addWidget(m_header);

    // These come last because setLabel() needs the header's layout and setContent() needs
    // `m_layout`.
    setLabel(label);
    setContent(content);
}

void DisclosureGroup::setLabel(QWidget* label) {
    auto* headerLayout = static_cast<QHBoxLayout*>(m_header->layout());
    if (m_label) {
        headerLayout->removeWidget(m_label);
        m_label->deleteLater();
    }
    m_label = label;
    if (label) {
        label->setParent(m_header);
        // Clicks on the label reach the header.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Index 1 lies between the chevron at 0 and the stretch that keeps both to the left.
        headerLayout->insertWidget(1, label);
    }
}

void DisclosureGroup::setContent(QWidget* content) {
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        m_layout->addWidget(content);
        // Reparenting hides a widget, so its visibility is set explicitly from the current state.
        content->setVisible(m_expanded);
    }
}

void DisclosureGroup::setExpanded(bool expanded) {
    // An unchanged value ends here without a signal, which keeps an owner that writes the state
    // back from looping.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    updateState();
    emit expandedChanged(expanded);
}

QString DisclosureGroup::accessibilityValue(bool expanded) {
    return expanded ? localized("Expanded") : localized("Collapsed");
}

void DisclosureGroup::updateState() {
    if (m_content)
        m_content->setVisible(m_expanded);
    auto* chevron = static_cast<Chevron*>(m_chevron);
    // The content has already switched; only the chevron takes 150 ms, starting from the angle now
    // drawn. As a child of the chevron, the animation cannot outlive it.
    auto* animation = new QVariantAnimation(chevron);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(chevron->angle());
    animation->setEndValue(m_expanded ? 90.0 : 0.0);
    connect(animation, &QVariantAnimation::valueChanged, chevron, [chevron](const QVariant& v) {
        chevron->setAngle(v.toReal());
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Announces the same text that the header's accessible value returns when queried.
    QAccessibleValueChangeEvent event(m_header, accessibilityValue(m_expanded));
    QAccessible::updateAccessibility(&event);
}

bool DisclosureGroup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header) {
        // Every press toggles. The second press of a double click also arrives as a
        // double-click event, which is swallowed: two quick clicks toggle twice, not three times.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            toggle();
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zenspan

#include "DisclosureGroup.moc"
