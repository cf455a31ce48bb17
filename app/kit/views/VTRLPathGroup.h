#pragma once

#include "core/model/VTRLPath.h"

#include <QList>
#include <QString>
#include <QVariant>

// One titled group of a grouped paths view: its label (no header text when empty), its
// paths in display order (whoever fills the group adds to paths()) and an object free
// for the data source's use. Main thread only.
class VTRLPathGroup
{
public:
    VTRLPathGroup();
    ~VTRLPathGroup();

    QString label() const { return m_label; }
    void setLabel(const QString& label) { m_label = label; }

    QList<VTRLPathPtr>& paths() { return m_paths; }
    const QList<VTRLPathPtr>& paths() const { return m_paths; }

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

private:
    QString m_label;
    QList<VTRLPathPtr> m_paths;
    QVariant m_representedObject;
};

using VTRLPathGroupPtr = std::shared_ptr<VTRLPathGroup>;
