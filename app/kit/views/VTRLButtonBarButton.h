#pragma once

#include "app/kit/cells/VTRLSVGButtonBarButtonCell.h"
#include "app/kit/views/VTRLButton.h"

#include <QList>
#include <QStringList>
#include <QVariant>

class VTRLKeyPathObserver;

// A button of a button bar: an SVG icon with its title under it, in one of the bar's three
// groups (-1 left, 0 centre, 1 right; left by default). It enables itself from bindings:
// key paths of objects whose truth it needs ("!" in front for their falsehood); every
// change of a bound value validates it again later on its own thread, never inside the
// call that announced the change.
class VTRLButtonBarButton : public VTRLButton
{
    Q_OBJECT

public:
    explicit VTRLButtonBarButton(QWidget* parent = nullptr);
    ~VTRLButtonBarButton() override;

    // A bar button named for lookups, with the icon of that name and the localized title and
    // tool tip of those keys, in the group given.
    static VTRLButtonBarButton* make(const char* name, const char* icon, const char* titleKey,
                                     const char* toolTipKey, int alignment);

    VTRLSVGButtonBarButtonCell* barCell() const;

    bool useAlternateColor() const;
    void setUseAlternateColor(bool alternate);
    bool drawsTitle() const;
    void setDrawsTitle(bool draws);

    // 30 without a title, else the larger of 30 and the title's width plus 8; the height
    // does not matter.
    qreal requiredWidthForHeight(qreal height) const;

    int buttonAlignment() const { return m_alignment; }
    // Stores the group; the bar places the button there on its next layout (an add, a set,
    // a removal or a size change).
    void setButtonAlignment(int alignment) { m_alignment = alignment; }

    // Replaces the bindings by one for each pair of object and key path; arrays of
    // different lengths, or empty ones, leave the button unbound. Empty key paths are
    // skipped, a pair given twice is bound once. Validates at once, and once more after
    // each binding's first look at its value.
    void validateWithObjects(const QVariantList& objects, const QStringList& keyPaths);
    // Enabled exactly when every binding holds: its value is true (false when negated). A
    // bound object that has gone reads as an invalid value.
    void validate();
    // Drops every binding and validates (so the button ends up enabled).
    void removeBindings();
    // Drops the button's enabling bindings.
    virtual void clean();

    // How many bindings the button holds.
    qsizetype bindingCount() const { return m_bindings.size(); }

private:
    struct Binding
    {
        VTRLKeyPathObserver* observer = nullptr; // a child of the button
        QString keyPath;
        bool negate = false;
    };

    void scheduleValidate();

    int m_alignment = -1;
    QList<Binding> m_bindings;
};
