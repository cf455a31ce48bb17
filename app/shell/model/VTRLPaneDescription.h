#pragma once

#include <QString>

#include <memory>

class VTRLPaneControllerClass;
class VTRLPaneDescription;
using VTRLPaneDescriptionPtr = std::shared_ptr<VTRLPaneDescription>;

// What describes one pane of the main application: its identifier (the component of pane
// paths), its texts, its icon and the name of the class of the controller that shows it.
// Texts are looked up when the pane tree is built, so a description holds texts, not keys.
// A null string is the field's "none".
//
// A description's identity is the object: the tree hands out the same objects every time,
// and anything keyed by descriptions is keyed by the pointer. isEqual() is the rule panes
// are compared with in lists and against the shown pane.
class VTRLPaneDescription
{
public:
    VTRLPaneDescription();
    virtual ~VTRLPaneDescription();

    // The controller class, stored by its name: the registered class of that name, or null
    // when there is no name or no class is registered under it.
    const VTRLPaneControllerClass* paneControllerClass() const;
    QString controllerClassName() const { return m_controllerClassName; }
    void setControllerClassName(const QString& name) { m_controllerClassName = name; }

    // A new description of the receiver's kind holding the same value in every field.
    virtual VTRLPaneDescriptionPtr copy() const;

    // Equality, the receiver first: equal when the other has a controller class whose name
    // is the receiver's class name; else when both identifiers are set and the same. Two
    // groups must also have equal members, element by element, under this same rule.
    bool isEqual(const VTRLPaneDescription* other) const;
    bool isEqual(const VTRLPaneDescriptionPtr& other) const { return isEqual(other.get()); }

    // Whether this is a group of descriptions (VTRLPaneDescriptionGroup).
    virtual bool isGroup() const { return false; }

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    // The icon: the file name of an SVG resource ("AppDataPane.svg") or a named image.
    QString iconName() const { return m_iconName; }
    void setIconName(const QString& name) { m_iconName = name; }
    QString alternateIconName() const { return m_alternateIconName; }
    void setAlternateIconName(const QString& name) { m_alternateIconName = name; }
    // The one-line description of the pane.
    QString paneDescription() const { return m_paneDescription; }
    void setPaneDescription(const QString& text) { m_paneDescription = text; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }
    QString selectionDialogTitle() const { return m_selectionDialogTitle; }
    void setSelectionDialogTitle(const QString& title) { m_selectionDialogTitle = title; }
    QString selectionDialogDescription() const { return m_selectionDialogDescription; }
    void setSelectionDialogDescription(const QString& text) { m_selectionDialogDescription = text; }

protected:
    VTRLPaneDescription(const VTRLPaneDescription&) = default;
    VTRLPaneDescription& operator=(const VTRLPaneDescription&) = default;

private:
    QString m_title;
    QString m_iconName;
    QString m_alternateIconName;
    QString m_controllerClassName;
    QString m_paneDescription;
    QString m_identifier;
    QString m_selectionDialogTitle;
    QString m_selectionDialogDescription;
};
