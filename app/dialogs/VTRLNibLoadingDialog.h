#pragma once

#include "app/dialogs/VTRLDialog.h"

#include <QString>
#include <QWidget>

// A dialog whose content is built by code standing for its nib: init() calls
// buildContent(), which fills the content view and the subclass's outlets. The content
// view carries the nib's name as its object name.
class VTRLNibLoadingDialog : public VTRLDialog
{
    Q_OBJECT
public:
    ~VTRLNibLoadingDialog() override;

    // The nib the content stands for (none here; every subclass names its own).
    virtual QString nibName() const { return QString(); }
    QWidget* contentView() const override { return m_contentView; }

protected:
    VTRLNibLoadingDialog() = default;
    void init() override;
    // Builds the content and the outlets; answers the content view (owned by the dialog
    // from then on). The base builds nothing.
    virtual QWidget* buildContent() { return nullptr; }

private:
    QPointer<QWidget> m_contentView;
};
