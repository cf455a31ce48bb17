#pragma once

#include "app/kit/bindings/VTRLObservable.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

// One pane of the preferences window: its nib name (also its identifier in the window's
// toolbar), its title and icon there, and its content view, which the pane builds once
// (loadNib) and owns. The window brackets every showing of the pane between update() and
// paneWillBeRemoved().
class OBPreferencePane : public VTRLObservable
{
    Q_OBJECT

public:
    // The base pane's view.
    static constexpr int kDefaultViewWidth = 400;
    static constexpr int kDefaultViewHeight = 300;

    explicit OBPreferencePane(QObject* parent = nullptr);
    // Destroys the content view, wherever it is shown.
    ~OBPreferencePane() override;

    QString identifier() const { return m_nibName; }
    QString nibName() const { return m_nibName; }
    void setNibName(const QString& name) { m_nibName = name; }
    QString paneName() const { return m_paneName; }
    void setPaneName(const QString& name) { m_paneName = name; }
    QImage icon() const { return m_icon; }
    void setIcon(const QImage& icon) { m_icon = icon; }
    // The pane's content; null until the nib is loaded.
    QWidget* contentView() const { return m_contentView; }

    // Builds the content view (buildView()) and then awakeFromNib(); nothing without a nib
    // name or when it was built before.
    void loadNib();
    bool isNibLoaded() const { return m_nibLoaded; }

    // The pane is shown / stops being shown.
    virtual void update();
    virtual void paneWillBeRemoved();
    // Whether the pane is still gathering what it shows (pictures of it wait); no by default.
    virtual bool isLoading() const { return false; }

protected:
    // The nib: answers the content view, which the pane then owns. The base answers an
    // empty white background of 400 × 300.
    virtual QWidget* buildView();
    // Runs once the view is built.
    virtual void awakeFromNib();

private:
    QString m_nibName;
    QString m_paneName;
    QImage m_icon;
    QPointer<QWidget> m_contentView;
    bool m_nibLoaded = false;
};
