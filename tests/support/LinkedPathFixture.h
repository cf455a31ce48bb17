#pragma once

#include <QString>

#include <functional>
#include <string>

// Links on the way, as an attacker on this machine would plant them (needs root).
//
// Beneath `base`: a folder of root's, "victim", holding "passwd" (root's, mode 0640) and
// a folder "folder" with "inside"; and a folder owned by the unprivileged test user,
// "scratch", in which links lead to the victim. A path "through" a link reaches an item
// of the victim's folder by way of such a link, either as the item's parent or higher
// up. A root process must not act through a link the user owns, and may through one
// that root owns.
class LinkedPathFixture
{
public:
    enum class Owner
    {
        User, // the unprivileged test user, who owns the scratch folder
        Root,
    };
    enum class Place
    {
        Parent, // <scratch>/<link>/<name>: the link names the victim folder
        Above,  // <scratch>/<link>/victim/<name>: the link names the victim's parent
    };

    // `base` must exist and be reachable by root only through root's folders.
    explicit LinkedPathFixture(const QString& base);

    // Puts the victim's folder back as it was made: what a case that acted through a
    // root link changed is undone.
    void reset() const;

    QString victim() const { return m_base + QStringLiteral("/victim"); }
    QString scratch() const { return m_base + QStringLiteral("/scratch"); }
    // A path to `name` in the victim's folder through a link of that owner and place.
    QString through(Owner owner, Place place, const QString& name) const;

    // Everything about the victim's folder that a change could alter: each item's
    // relative path, type, mode, owner and group, and a file's contents or a link's text.
    QString snapshot() const;

    static const char* describe(Owner owner, Place place);

    // Runs the step for each owner and place of a link, the victim's folder reset
    // before each; `what` names the link for messages.
    void
    forEachLink(const std::function<void(Owner owner, Place place, const std::string& what)>& step) const;

private:
    QString m_base;
};
