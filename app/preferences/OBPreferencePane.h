#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// One pane of the preferences window: its identifier, its title and icon in the window's
// toolbar, and its content view.
class OBPreferencePane : public QObject
{
    Q_OBJECT

public:
    explicit OBPreferencePane(const QString& identifier, QObject* parent = nullptr);

    QString identifier() const { return m_identifier; }
    QString paneName() const { return m_paneName; }
    void setPaneName(const QString& name) { m_paneName = name; }
    QImage icon() const { return m_icon; }
    void setIcon(const QImage& icon) { m_icon = icon; }
    // The pane's content; null until the pane has one.
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view) { m_contentView = view; }

private:
    QString m_identifier;
    QString m_paneName;
    QImage m_icon;
    QPointer<QWidget> m_contentView;
};
