#pragma once

// Small objects that bindings read in the kit's tests.
#include "app/kit/bindings/VTRLObservable.h"
#include "core/model/VTRLModelObservation.h"
#include "core/model/VTRLPath.h"

#include <QObject>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

// A plain QObject with a notifying property, as the core's controllers declare theirs.
class RunningThing : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    bool isRunning() const { return m_running; }
    void setRunning(bool running)
    {
        m_running = running;
        emit isRunningChanged();
    }

signals:
    void isRunningChanged();

private:
    std::atomic<bool> m_running{false};
};

// An observable with a property that holds another value (an object further down a key
// path) and a computed key.
class Holder : public VTRLObservable
{
    Q_OBJECT
    Q_PROPERTY(QVariant child READ child NOTIFY childChanged)

public:
    QVariant child() const { return m_child; }
    void setChild(const QVariant& child)
    {
        m_child = child;
        emit childChanged();
    }
    void setCount(int count)
    {
        m_count = count;
        didChangeValueForKey(QStringLiteral("doubledCount"));
    }
    QVariant valueForKey(const QString& key) const override
    {
        if (key == u"doubledCount")
            return 2 * m_count.load();
        return VTRLObservable::valueForKey(key);
    }

signals:
    void childChanged();

private:
    QVariant m_child;
    std::atomic<int> m_count{0};
};

// A group of duplicate files as the duplicates pane reads it: "name", "duplicates" and the
// computed "selectedDuplicates", announced when a file's "selected" changes.
class GroupFixture : public VTRLObservable
{
    Q_OBJECT

public:
    GroupFixture(QString name, int files) : m_name(std::move(name))
    {
        for (int i = 0; i < files; ++i) {
            auto path = std::make_shared<VTRLPath>();
            path->setURL(QUrl::fromLocalFile(QStringLiteral("/data/%1/file%2").arg(m_name).arg(i)));
            m_observations.emplace_back(path, QStringLiteral("selected"), [this](const QString&) {
                didChangeValueForKey(QStringLiteral("selectedDuplicates"));
            });
            m_files.push_back(path);
        }
    }
    std::shared_ptr<VTRLPath> file(int i) const { return m_files.at(size_t(i)); }
    QVariant valueForKey(const QString& key) const override
    {
        if (key == u"name")
            return m_name;
        QVariantList files;
        for (const auto& file : m_files) {
            if (key == u"duplicates" || (key == u"selectedDuplicates" && file->selected()))
                files.append(VTRLModelObject::variant(file));
        }
        if (key == u"duplicates" || key == u"selectedDuplicates")
            return files;
        return VTRLObservable::valueForKey(key);
    }

private:
    QString m_name;
    std::vector<std::shared_ptr<VTRLPath>> m_files;
    std::vector<VTRLModelObservation> m_observations;
};
