/*
 * Makes a bar button whose enabled state follows values of other objects. validateWithObjects()
 * turns objects and key paths into bindings, each with an observer; a change or a destroyed object
 * schedules validate(), which reads all bound values again. The binding list is the only record,
 * so dropping it leaves the button enabled.
 */
#include "app/kit/views/VTRLButtonBarButton.h"

#include "app/kit/bindings/KeyValueCoding.h"
#include "app/kit/bindings/KitStrings.h"
#include "app/kit/bindings/VTRLKeyPathObserver.h"
#include "app/svg/SVGData.h"

#include <QTimer>

#include <algorithm>

VTRLButtonBarButton::VTRLButtonBarButton(QWidget* parent)
    : VTRLButton(std::make_unique<VTRLSVGButtonBarButtonCell>(), parent)
{}

VTRLButtonBarButton::~VTRLButtonBarButton() = default;

// Null when setCell() has put in another kind of cell, which is why the accessors test the result.
VTRLSVGButtonBarButtonCell* VTRLButtonBarButton::barCell() const
{
    return dynamic_cast<VTRLSVGButtonBarButtonCell*>(cell());
}

// The button is made without a parent, so the caller owns it until it is given to a bar or another
// parent.
VTRLButtonBarButton* VTRLButtonBarButton::make(const char* name, const char* icon, const char* titleKey,
                                               const char* toolTipKey, int alignment)
{
    auto* button = new VTRLButtonBarButton;
    button->setObjectName(QLatin1String(name));
    button->barCell()->setSvgData(SVGData::svgNamed(QLatin1String(icon)));
    button->barCell()->setTitle(KitStrings::localizedString(QLatin1String(titleKey)));
    button->setToolTip(KitStrings::localizedString(QLatin1String(toolTipKey)));
    button->setButtonAlignment(alignment);
    return button;
}

bool VTRLButtonBarButton::useAlternateColor() const
{
    const VTRLSVGButtonBarButtonCell* cell = barCell();
    return cell && cell->useAlternateColor();
}

void VTRLButtonBarButton::setUseAlternateColor(bool alternate)
{
    if (VTRLSVGButtonBarButtonCell* cell = barCell())
        cell->setUseAlternateColor(alternate);
}

bool VTRLButtonBarButton::drawsTitle() const
{
    const VTRLSVGButtonBarButtonCell* cell = barCell();
    return !cell || cell->drawsTitle();
}

void VTRLButtonBarButton::setDrawsTitle(bool draws)
{
    if (VTRLSVGButtonBarButtonCell* cell = barCell())
        cell->setDrawsTitle(draws);
    update();
}

// The height plays no part. A title 40 wide needs 48, while one of 20 would need 28 and gets the
// minimum of 30.
qreal VTRLButtonBarButton::requiredWidthForHeight(qreal) const
{
    constexpr qreal kMinimumWidth = 30;
    if (cell()->title().isEmpty())
        return kMinimumWidth;
    return std::max(kMinimumWidth, cell()->titleSize().width() + 8);
}

// Replaces the earlier bindings. Lists of different lengths bind nothing, which leaves the button
// enabled; empty key paths are skipped.
void VTRLButtonBarButton::validateWithObjects(const QVariantList& objects, const QStringList& keyPaths)
{
    removeBindings();
    if (objects.size() == keyPaths.size()) {
        for (qsizetype i = 0; i < objects.size(); ++i) {
            QString keyPath = keyPaths[i];
            if (keyPath.isEmpty())
                continue;
            // A leading exclamation mark asks for the opposite: "!busy" binds "busy" and wants it
            // false. A mark on its own stays as the key path.
            const bool negate = keyPath.startsWith(QLatin1Char('!'));
            if (negate && keyPath.size() > 1)
                keyPath.remove(0, 1);
            // The same object, path and sense are bound once; a path and its negation count as two
            // bindings.
            const bool known = std::any_of(m_bindings.begin(), m_bindings.end(), [&](const Binding& binding) {
                return binding.keyPath == keyPath && binding.negate == negate &&
                       KeyValueCoding::isSameObject(binding.observer->root(), objects[i]);
            });
            if (known)
                continue;
            auto* observer = new VTRLKeyPathObserver(objects[i], keyPath, this);
            connect(observer, &VTRLKeyPathObserver::changed, this, &VTRLButtonBarButton::scheduleValidate);
            // A bound object that goes away changes the answer too.
            if (QObject* object = KeyValueCoding::objectValue(objects[i]))
                connect(object, &QObject::destroyed, this, &VTRLButtonBarButton::scheduleValidate);
            m_bindings.append({observer, keyPath, negate});
            scheduleValidate();
        }
    }
    validate();
}

void VTRLButtonBarButton::scheduleValidate()
{
    // The zero timer waits for the event loop, so values are read after the change, or the
    // object's destruction, has run its course. The call is dropped if the button goes first.
    QTimer::singleShot(0, this, &VTRLButtonBarButton::validate);
}

// All bindings must agree; a single value equal to its negate flag disables the button, and an
// empty list enables it.
void VTRLButtonBarButton::validate()
{
    bool enabled = true;
    for (const Binding& binding : std::as_const(m_bindings)) {
        const bool value = KeyValueCoding::boolValue(
            KeyValueCoding::valueForKeyPath(binding.observer->root(), binding.keyPath));
        if (value == binding.negate)
            enabled = false;
    }
    setEnabled(enabled);
    update();
}

void VTRLButtonBarButton::removeBindings()
{
    for (const Binding& binding : std::as_const(m_bindings)) {
        // This connection starts at the bound object, not at the observer, so deleting the
        // observer would not end it.
        if (QObject* object = KeyValueCoding::objectValue(binding.observer->root()))
            disconnect(object, &QObject::destroyed, this, &VTRLButtonBarButton::scheduleValidate);
        delete binding.observer;
    }
    m_bindings.clear();
    validate();
}

void VTRLButtonBarButton::clean()
{
    removeBindings();
}
